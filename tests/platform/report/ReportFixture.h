#pragma once

#include "ReportTemplate.h"

#include "Connection.h"

#include <memory>

namespace morvane::report::fixture {

// A database with xr_Sale (Region, Client, Amount): rows regions "North" then "South".
std::unique_ptr<db::Connection> openSales(int rowsPerRegion);

ReportObject textObject(double x, double width, const QString &text, double height = 5);

// Title, page header and footer ("Page [PAGE#] of [TOTALPAGES]"), a group per region with its
// sum, the rows and a summary with the grand total; the dataset reads sales of :MinAmount and more.
ReportTemplate salesTemplate();

} // namespace morvane::report::fixture
