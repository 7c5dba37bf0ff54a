/*
 * Keeps the registered composer in one plain global pointer; whoever registers a composer must
 * replace it before deleting it.
 */
#include "MailComposer.h"

namespace morvane::core {

namespace {
MailComposer *g_composer = nullptr;
}

MailComposer *CurrentMailComposer()
{
    return g_composer;
}

MailComposer *SetMailComposer(MailComposer *composer)
{
    MailComposer *previous = g_composer;
    g_composer = composer;
    return previous;
}

} // namespace morvane::core
