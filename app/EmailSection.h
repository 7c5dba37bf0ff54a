#pragma once

class TfrmMain;

// Enters the e-mail section, shown at a message, its close check for open message windows, its
// refresh message and the New menu's "Create E-Mail" commands; the section is made on first use.
void RegisterEmailSection(TfrmMain &main);
