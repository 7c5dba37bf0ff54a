#pragma once

// The filter panel of a section: conditions on the section's fields and on its records'
// properties, applied to the section's list, kept between runs and stored as the filter of a
// dynamic group. Descendants add their lookup fields and placeholder templates.

#include "FilterBuilder.h"
#include "Types.h"

#include <QFrame>

#include <functional>
#include <map>
#include <memory>

class QAction;
class QListWidget;
class QMenu;
class TWebStyleButton;

namespace morvane::db {
class Connection;
class DataSet;
} // namespace morvane::db

namespace morvane::filter {
class FilterBox;
}

class TfmFilterTemplate : public QFrame
{
    Q_OBJECT
public:
    // connection: where the property types and lookup lists are read; the program's when null.
    explicit TfmFilterTemplate(QWidget *owner, morvane::db::Connection *connection = nullptr);
    ~TfmFilterTemplate() override;

    morvane::filter::FilterBuilder PSCFltBld;
    morvane::filter::FilterBox *PSCFltBox;
    QWidget *Panel1;
    QWidget *pnlApply;
    QWidget *pnlSaveForGroup;
    QWidget *pnlClear;
    TWebStyleButton *btnApply;
    TWebStyleButton *btnSaveForGroup;
    TWebStyleButton *btnClear;
    QListWidget *lbDataSet; // hidden: the caption and tag of every field the frame added
    QMenu *PopupMenu;
    QAction *Refreshlookups1;
    QAction *Refreshproperties1;
    QAction *Delete1;
    QAction *Clear1;
    QAction *Ident1;
    QAction *Outdent1;
    QAction *Savetomemory1;
    QAction *Loadfrommemory1;
    morvane::db::DataSet *cdAddInfoType;

    QString FilterText; // the condition text of the last GetFilterSql
    QString KeyFieldName;
    QString InfoTable;
    int SectionCode = 0;
    morvane::db::DataSet *GroupDataSet = nullptr;
    std::function<void()> OnApply;
    QVariant CurrentGroupId;
    bool CurrentGroupFiltered = false;

    void SetSection(int sectionCode, const QString &keyFieldName, const QString &infoTable);
    // The condition with its named parameters; the caller brackets it and binds the values.
    morvane::filter::SqlCondition GetFilterSql();
    virtual void ApplyFilterTemplates();
    virtual void AddLookupFields();
    // Conditions on the placeholder key ("[].[#group_id#]") are written as the template, with
    // "#SIGN#" the operator and "#VALUE#" its parameter; the empty forms serve Empty and NotEmpty.
    void ReplaceFilterTemplate(const QString &key, const QString &templ, const QString &isNullTemplate,
                               const QString &isNotNullTemplate);
    // An integer field whose values are picked from the query's rows ("id", "Name"). tableName
    // empty makes fieldName a placeholder key. Nothing happens when the tag is there already.
    void AddLookupField(const QString &sql, const QString &fieldName, const QString &tableName, int tag,
                        const QString &captionKey, const morvane::db::Params &params = {});
    // A field captioned with the key's text, in the current language.
    void AddField(morvane::filter::Field field, const QString &captionKey);
    void LoadGroupFilter();

    // The last set of a section in a file; a damaged file is ignored with a log line.
    bool SaveToFile(const QString &fileName, QString *error = nullptr) const;
    bool LoadFromFile(const QString &fileName);
    // "Logs/<name>" beside the program.
    static QString LastFilterFile(const QString &name);

    void PSCFltBoxChange();
    void btnApplyClick();
    void btnSaveForGroupClick();
    void Clear1Click();
    void Refreshlookups1Click();
    void Refreshproperties1Click();

protected:
    morvane::db::Connection &connection() const;

private:
    bool hasTag(int tag) const;
    void addListEntry(const QString &caption, int tag);
    void retranslate();
    bool saveForGroupAllowed() const;

    morvane::db::Connection *m_connection;
    std::map<int, std::unique_ptr<morvane::db::DataSet>> m_lookupQueries; // by tag
    std::map<int, std::function<QString()>> m_captions;                   // of the fields, by tag
};
