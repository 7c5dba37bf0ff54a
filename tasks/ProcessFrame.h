#pragma once

// The processes section: the list of business processes; administrators draw them in the
// designer, everyone else looks.

#include "InnerFrameTemplate.h"

class TfrmProcessEdit;

class TfmProcess : public TfmInnerTemplate
{
    Q_OBJECT
public:
    TfmProcess(QWidget *owner, TfrmProcessEdit *designer);

    TfrmProcessEdit *Designer;

    void UpdateButtons() override;
    bool AddRecord() override;
    bool CopyRecord() override;
    // Brings the process into view; false when the list does not hold it.
    bool LocateProcess(const QVariant &id);

protected:
    void Retranslate() override;
};
