#pragma once

#include <QString>

class QWidget;

// What the grid routines need of a record editor (the edit dialog base implements it):
// the editor panel, the OK button, focusing a field's editor and a modal showing.
class IGridEditDialog
{
public:
    virtual ~IGridEditDialog() = default;

    virtual QWidget *controlsPanel() = 0; // pnlControls
    virtual QWidget *okButton() = 0;      // btnOK
    virtual void FocusField(const QString &fieldName) = 0;
    virtual void setCaption(const QString &caption) = 0;
    virtual bool isShowing() const = 0;
    // Shows the dialog modally; a TModalResult.
    virtual int ShowModal() = 0;
};
