#pragma once

// The question what to do with an attachment: open it or save it to disk (saving is proposed).

#include "EditTemplate.h"

class QLabel;
class QRadioButton;

class TfrmAttachWarning : public TfrmEditTemplate
{
    Q_OBJECT
public:
    explicit TfrmAttachWarning(QWidget *parent = nullptr);

    void SetFileName(const QString &fileName);
    // True when "open" is chosen.
    bool OpenChosen() const;

    QLabel *lblWarning, *lblQuestion, *lblFileName;
    QRadioButton *rbOpenFile, *rbSaveFile;

protected:
    void Retranslate() override;
};
