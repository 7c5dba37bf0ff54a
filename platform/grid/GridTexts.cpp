/*
 * Keeps one program-wide set of texts, created at first use; a new set is stored before changed is
 * emitted, so listeners read the new texts.
 */
#include "GridTexts.h"

namespace morvane::grid {

namespace {
GridTexts &texts()
{
    static GridTexts current;
    return current;
}
} // namespace

const GridTexts &gridTexts()
{
    return texts();
}

void setGridTexts(const GridTexts &newTexts)
{
    texts() = newTexts;
    emit GridTextsNotifier::instance().changed();
}

GridTextsNotifier &GridTextsNotifier::instance()
{
    static GridTextsNotifier notifier;
    return notifier;
}

} // namespace morvane::grid
