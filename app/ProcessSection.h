#pragma once

class QWidget;

// Enters the processes section; the section and its designer (owned by dialogOwner) are made on
// first use.
void RegisterProcessSection(QWidget *dialogOwner);
