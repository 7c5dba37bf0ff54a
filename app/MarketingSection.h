#pragma once

class TfrmMain;

// Enters the marketing section and "Create Campaign"; the section is made on first use. Also
// gives the companies and contacts sections the campaigns' recount of an audience and the
// company filter the campaign list.
void RegisterMarketingSection(TfrmMain &main);
