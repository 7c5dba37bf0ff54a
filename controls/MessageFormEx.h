#pragma once

#include <QDialog>

// The form of one message box: built in code, not resizable, without a close box, in the
// colour of the web-style buttons.
class TMessageFormEx : public QDialog
{
    Q_OBJECT

public:
    explicit TMessageFormEx(QWidget *owner = nullptr);

    int helpContext() const { return m_helpContext; }
    void setHelpContext(int context) { m_helpContext = context; }

public slots:
    void HelpButtonClick();
    // A box closes through its buttons only; one without buttons closes on Escape.
    void reject() override;

private:
    int m_helpContext = 0;
};
