#pragma once

// The contacts section as the main window knows it: its frame made on first use with the contact
// dialog, and the commands other parts reach it by.

class TfmContact;
class TfrmContactEdit;

// Registers the section with the shell.
void RegisterContactSection();

// The section's frame and dialog once made; null before.
TfmContact *ContactFrame();
TfrmContactEdit *ContactEditDialog();

// Adds a contact through the section's dialog (made when needed); true when one was saved.
bool NewContact();
