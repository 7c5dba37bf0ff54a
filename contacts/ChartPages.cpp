/*
 * Joins each section's chart frame to the IChartPage interface, so that callers can build and
 * refresh any statistics page without knowing its frame class.
 */
#include "ChartPages.h"

#include "CompanyGraphFrame.h"
#include "ContactGraphFrame.h"
#include "SaleGraphFrame.h"

namespace {

template <class Frame> class TChartPage final : public Frame, public IChartPage
{
public:
    using Frame::Frame;
    QWidget *Widget() override { return this; }
    // The condition goes in first because BuildGraph takes no arguments of its own.
    void Rebuild(const QString &condition, const morvane::db::Params &params) override
    {
        Frame::SetCondition(condition, params);
        Frame::BuildGraph();
    }
};

} // namespace

IChartPage *MakeChartPage(int kind, morvane::db::Connection &db, int userId, QWidget *parent)
{
    // The cast accepts any number; one that matches no case falls through to null.
    switch (TChartKind(kind)) {
    case TChartKind::Companies:
        return new TChartPage<TfmCompanyGraph>(db, userId, parent);
    case TChartKind::Sales:
        return new TChartPage<TfmSaleGraph>(db, parent);
    case TChartKind::Contacts:
        return new TChartPage<TfmContactGraph>(db, userId, parent);
    }
    return nullptr;
}
