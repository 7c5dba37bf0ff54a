#pragma once

// The reference dictionaries: small lists that records point to (industries, countries, task
// states, taxes...). Each member is a row of a descriptor table: its window, the columns shown,
// the editors of its dialog, its list and its prompts. The few members with behaviour of their
// own add it through the hooks.

#include "DictionaryTemplate.h"
#include "EditTemplate.h"

#include <QColor>
#include <QString>

#include <functional>
#include <optional>
#include <vector>

class QFormLayout;
class QFrame;
class QToolButton;
class TDBLookupComboBox;

enum class TReferenceEditorKind { Text, Memo, Number, Check, Lookup, Colour };

struct TReferenceEditor
{
    const char *field;
    const char *label; // message key
    TReferenceEditorKind kind = TReferenceEditorKind::Text;
    const char *objectName = nullptr;
    // Lookup: the dictionary whose list it shows and whose picker "..." opens, and the row's
    // field that carries the shown name.
    int pickNumber = 0;
    const char *nameField = nullptr;
};

class TdictReference;
class TfrmReferenceEdit;

struct TReferenceDescriptor
{
    int number = 0;
    const char *window = nullptr; // component name ("dictIndustry")
    const char *caption = nullptr;
    const char *noteKey = nullptr;     // the second title line; none for an empty note
    std::vector<const char *> columns; // shown; the others and id are hidden
    const char *dialog = nullptr;      // component name of the edit dialog; none: picked from only
    const char *dialogCaption = nullptr;
    std::vector<TReferenceEditor> editors;
    const char *promptStem = nullptr;
    const char *deletePrompt = nullptr;
    std::function<morvane::db::DataSet *()> list;
    std::function<void(morvane::db::DataSet &)> open; // the data module's Open
    bool reopen = false;                              // reloaded before every showing
    // States with a colour: the colour a new row is stored with, and how a null colour is painted
    // (none keeps the row's background).
    std::optional<int> colourDefault;
    std::optional<int> nullColour;
    bool readOnlyList = false; // a list that is only picked from: no record commands
    std::function<void(TdictReference &)> setupWindow;
    std::function<void(TfrmReferenceEdit &)> setupDialog;
    // A member whose dialog is a class of its own; the plain dialog otherwise.
    std::function<TfrmReferenceEdit *(const TReferenceDescriptor &, QWidget *owner)> makeDialog;
    std::function<void(TdictReference &)> prepare; // after the list is opened, before every showing
};

class TdictReference : public TdictTemplate
{
    Q_OBJECT
public:
    TdictReference(const TReferenceDescriptor &descriptor, QWidget *parent = nullptr);

    const TReferenceDescriptor &Descriptor() const { return m_descriptor; }
    void UpdateButtons() override;
    // Extra buttons of a member follow the record buttons here.
    std::function<void()> OnUpdateButtons;

protected:
    void Retranslate() override;

private:
    void hideColumns();
    void labelFields(morvane::db::DataSet &ds) const;

    const TReferenceDescriptor m_descriptor;
    bool m_columnsSet = false;
};

class TfrmReferenceEdit : public TfrmEditTemplate
{
    Q_OBJECT
public:
    TfrmReferenceEdit(const TReferenceDescriptor &descriptor, QWidget *parent = nullptr);

    const TReferenceDescriptor &Descriptor() const { return m_descriptor; }
    QWidget *Editor(const QString &field) const; // the editor (for a lookup its combo box)
    QFormLayout *Form() const { return m_form; }
    // Picks up the colour of the colour dialog; tests answer it.
    std::function<std::optional<QColor>(const QColor &current)> ChooseColor;
    void ChooseColour();
    void PaintColour();
    // Member hooks: after the base show, after the base close, before the base OK.
    std::function<void()> OnShow, OnClose, OnOk;
    // A lookup's row changed while editing (also after a pick).
    std::function<void(const QString &field)> OnLookupChanged;

    QFrame *shpColor = nullptr;
    QToolButton *btnColor = nullptr;

protected:
    void FormShow() override;
    void FormClose() override;
    void btnOKClick() override;
    void Retranslate() override;

private:
    void pick(const TReferenceEditor &editor);
    void lookupChanged(const TReferenceEditor &editor);

    const TReferenceDescriptor m_descriptor;
    QFormLayout *m_form = nullptr;
    std::vector<std::pair<QString, QWidget *>> m_editors;
    std::vector<std::pair<const char *, class QLabel *>> m_labels;
};

// A member row: the window, its columns, the dialog's editors, the prompts and the list.
TReferenceDescriptor ReferenceMember(int number, const char *window, const char *caption, const char *noteKey,
                                     std::vector<const char *> columns, const char *dialog,
                                     std::vector<TReferenceEditor> editors, const char *promptStem,
                                     std::function<morvane::db::DataSet *()> list,
                                     std::function<void(morvane::db::DataSet &)> open, bool reopen);

// A member whose list is a dataset of a data module, opened by that module. The module is
// looked up through its global pointer on every use, so it may be created after registration.
template <typename Module>
TReferenceDescriptor ModuleMember(int number, const char *window, const char *caption, const char *noteKey,
                                  std::vector<const char *> columns, const char *dialog,
                                  std::vector<TReferenceEditor> editors, const char *promptStem,
                                  Module *const &module, morvane::db::DataSet *Module::*list,
                                  bool reopen = false)
{
    return ReferenceMember(
        number, window, caption, noteKey, std::move(columns), dialog, std::move(editors), promptStem,
        [&module, list] { return module->*list; }, [&module](morvane::db::DataSet &ds) { module->Open(ds); },
        reopen);
}

// Registers the member with the picker and keeps its descriptor for the lookups of other members.
void RegisterReferenceDictionary(TReferenceDescriptor descriptor);
const TReferenceDescriptor *FindReferenceDescriptor(int number);
// Opens the member's list when it is closed.
morvane::db::DataSet *OpenReferenceList(int number);
