#pragma once

#include "ChartLibrary.h"

// The statistics page of a kind over the sections' chart frames; null for a kind not known.
IChartPage *MakeChartPage(int kind, morvane::db::Connection &db, int userId, QWidget *parent);
