#pragma once

class TfmTask;
class TfrmMain;

// Enters the tasks section and the task factory; the section is made on first use.
void RegisterTaskSection(TfrmMain &main);
