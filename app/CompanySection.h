#pragma once

class TfmCompany;
class TfrmMain;

// Enters the companies section and picker 1; the section is made on first use.
void RegisterCompanySection(TfrmMain &main);
// The section once made; null before.
TfmCompany *CompanySection();
