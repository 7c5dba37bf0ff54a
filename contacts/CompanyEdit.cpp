/*
 * Edits a company, or one of its activity rows, through editors bound by field name to the record
 * in dsMainEdit. The constructors build and wire the controls, FormShow opens the lists and
 * applies what depends on the record, and the company dialog's FormClose removes the filters it
 * put on shared lists. A lookup has two fields, the id and the displayed name: a choice in a combo
 * writes the name in a handler here, while a picker button passes both field names to
 * PickDictionaryRecord. OK checks a new company for similar ones before the base class takes over.
 */
#include "CompanyEdit.h"

#include "AddInfoInnerFrame.h"
#include "CheckerDataModule.h"
#include "ConnectionDataModule.h"
#include "DBEditors.h"
#include "DataSet.h"
#include "Field.h"
#include "LocalizedDialogs.h"
#include "MainDataModule.h"
#include "OptionValues.h"
#include "ServiceDictionaryRoutines.h"
#include "ServiceRoutines.h"
#include "SharedSettings.h"
#include "Translator.h"
#include "WebButton.h"

#include <QApplication>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QProcess>
#include <QToolButton>
#include <QUrl>

using namespace Qt::StringLiterals;
using morvane::db::DataSet;
using morvane::db::DataSetState;
using morvane::i18n::msg;

namespace {

// A null data set counts as not editing, so handlers can pass dsMainEdit->dataSet() without
// testing it first.
bool editing(const DataSet *ds)
{
    return ds && (ds->state() == DataSetState::Edit || ds->state() == DataSetState::Insert);
}

// A list that is already open is left as it is, with its rows and position; a null list is
// skipped.
void openList(DataSet *list)
{
    if (list && !list->isActive())
        dmMain->Open(*list);
}

} // namespace

TfrmCompanyEdit::TfrmCompanyEdit(QWidget *parent, morvane::db::Connection *connection)
    : TfrmEditTemplate(parent)
{
    setObjectName(u"frmCompanyEdit"_s);
    auto *grid = new QGridLayout(pnlControls);
    grid->setHorizontalSpacing(8);
    // The label stays blank here: its key is stored in m_labels, and Retranslate, called at the
    // end of the constructor, sets the text. A label made without this helper needs its own
    // translation.
    const auto label = [this](const char *key) {
        auto *l = new QLabel(pnlControls);
        m_labels.append({l, key});
        return l;
    };
    const auto lookup = [this](const char *name, const char *field, DataSet *list) {
        auto *combo = BoundEditor<TDBLookupComboBox>(name, field);
        combo->SetListSource(list, u"id"_s, u"Name"_s);
        return combo;
    };
    edtName = BoundEditor<TDBTextEdit>("edtName", "Name");
    edtFullName = BoundEditor<TDBTextEdit>("edtFullName", "FullName");
    edtCode = BoundEditor<TDBTextEdit>("edtCode", "Code");
    grid->addWidget(label("eCompanyName:"), 0, 0);
    grid->addWidget(edtName, 0, 1, 1, 3);
    grid->addWidget(label("eFullName:"), 1, 0);
    grid->addWidget(edtFullName, 1, 1, 1, 3);
    grid->addWidget(label("eCode:"), 2, 0);
    grid->addWidget(edtCode, 2, 1);
    // Each pass builds one phone row, with names counted from 1 and grid rows from 3: i = 1 gives
    // edtPhone2 on field Phone2, its type on PhoneType2_id, in grid row 4.
    for (int i = 0; i < 3; ++i) {
        const QByteArray n = QByteArray::number(i + 1);
        edtPhone[i] = BoundEditor<TDBTextEdit>(("edtPhone" + n).constData(), ("Phone" + n).constData());
        edtPhoneDesc[i] = lookup(("edtPhoneDesc" + n).constData(), ("PhoneType" + n + "_id").constData(),
                                 dmMain->cdPhoneType);
        btnPhoneDesc[i] = PickerButton(pnlControls, u"btnPhoneDesc"_s + QString::number(i + 1));
        auto *phoneLabel = new QLabel(pnlControls);
        phoneLabel->setObjectName(u"lblPhone"_s + QString::number(i + 1));
        // These captions carry a number, so they stay out of m_labels, whose texts are plain
        // translations. The callback adds the number again on each language change, as in "Phone
        // 2:" for i = 1.
        morvane::i18n::keepTranslated(phoneLabel, u"Phone"_s, [phoneLabel, i](const QString &text) {
            phoneLabel->setText(text + u' ' + QString::number(i + 1) + u':');
        });
        grid->addWidget(phoneLabel, 3 + i, 0);
        grid->addWidget(edtPhone[i], 3 + i, 1);
        grid->addWidget(EditorRow(pnlControls, {edtPhoneDesc[i], btnPhoneDesc[i]}), 3 + i, 2, 1, 2);
        edtPhone[i]->installEventFilter(this);
        // The index is captured by value, because the click comes long after the loop variable is
        // gone.
        connect(btnPhoneDesc[i], &QToolButton::clicked, this, [this, i] {
            const QString n = QString::number(i + 1);
            PickLookup(5, u"PhoneType"_s + n + u"_id"_s, u"Phone"_s + n + u"Name"_s);
        });
        // editingFinished comes on Enter or when the focus leaves, so a half-typed number is not
        // checked at every key.
        connect(edtPhone[i], &QLineEdit::editingFinished, this, [this, i] { ValidatePhone(i); });
    }
    edtEmail = BoundEditor<TDBTextEdit>("edtEmail", "EMailAddress");
    edtwww = BoundEditor<TDBTextEdit>("edtwww", "WEBAddress");
    grid->addWidget(label("E-mail:"), 6, 0);
    grid->addWidget(edtEmail, 6, 1);
    grid->addWidget(label("www:"), 6, 2);
    grid->addWidget(edtwww, 6, 3);
    edtEmail->installEventFilter(this);
    edtwww->installEventFilter(this);

    edtCountry = lookup("edtCountry", "Country_id", dmMain->cdCountry);
    edtRegion = lookup("edtRegion", "Region_id", dmMain->cdRegion);
    edtCity = lookup("edtCity", "City_id", dmMain->cdCity);
    edtBank = lookup("edtBank", "Bank_id", dmMain->cdBank);
    edtAcountManager = BoundEditor<TDBLookupComboBox>("edtAcountManager", "AccountManager_id");
    edtAcountManager->SetListSource(dmMain->cdContactLookup, u"id"_s, u"Name"_s);
    btnCountry = PickerButton(pnlControls, u"btnCountry"_s);
    btnRegion = PickerButton(pnlControls, u"btnRegion"_s);
    btnCity = PickerButton(pnlControls, u"btnCity"_s);
    btnBank = PickerButton(pnlControls, u"btnBank"_s);
    btnAccountManager = PickerButton(pnlControls, u"btnAccountManager"_s);
    edtIndex = BoundEditor<TDBTextEdit>("edtIndex", "PostCode");
    edtAdress = BoundEditor<TDBMemo>("edtAdress", "Address");
    edtAdress->setMaximumHeight(54);
    edtAccountNumber = BoundEditor<TDBTextEdit>("edtAccountNumber", "AccountNumber");
    grid->addWidget(label("eCountry:"), 7, 0);
    grid->addWidget(EditorRow(pnlControls, {edtCountry, btnCountry}), 7, 1);
    grid->addWidget(label("eRegion:"), 7, 2);
    grid->addWidget(EditorRow(pnlControls, {edtRegion, btnRegion}), 7, 3);
    grid->addWidget(label("eCity:"), 8, 0);
    grid->addWidget(EditorRow(pnlControls, {edtCity, btnCity}), 8, 1);
    grid->addWidget(label("ePostIndex:"), 8, 2);
    grid->addWidget(edtIndex, 8, 3);
    grid->addWidget(label("eAddress:"), 9, 0);
    grid->addWidget(edtAdress, 9, 1, 1, 3);
    grid->addWidget(label("eBank:"), 10, 0);
    grid->addWidget(EditorRow(pnlControls, {edtBank, btnBank}), 10, 1);
    grid->addWidget(label("eAccountNumber:"), 10, 2);
    grid->addWidget(edtAccountNumber, 10, 3);
    grid->addWidget(label("eResponsible:"), 11, 0);
    grid->addWidget(EditorRow(pnlControls, {edtAcountManager, btnAccountManager}), 11, 1);

    // Without a connection from the caller the additional fields use the one of the connection
    // module.
    AddInfo = new TfmAddInfoInner(connection ? *connection : dmConnection->ADOConnection(), pnlControls);
    AddInfo->setObjectName(u"fmAddInfoInner"_s);
    AddInfo->DataType = 1;
    AddInfo->SubjInfoTable = u"xr_CompanyInfo"_s;
    AddInfo->SubjInfoTypeTable = u"xr_AddInfoCompanyType"_s;
    AddInfo->FrameWidth = 646;
    AddInfo->Column1EditLeft = 110;
    AddInfo->Column2LabelLeft = 324;
    AddInfo->Column2EditLeft = 468;
    grid->addWidget(AddInfo, 12, 0, 1, 4);
    grid->setColumnStretch(1, 1);
    grid->setColumnStretch(3, 1);
    // The company type decides which additional fields apply; the editor shows it in its own row.
    AddInfo->TypeDictionary = 30;
    AddInfo->TypeField = u"CompanyType_id"_s;
    AddInfo->TypeNameField = u"CompanyTypeName"_s;
    AddInfo->SubjectSource = dsMainEdit;
    auto *types = new morvane::db::DataSource(this);
    types->setDataSet(dmMain->cdCompanyType);
    AddInfo->TypeListSource = types;
    // Called once the type's dictionary, field names, record source and list are set above; keep
    // new type settings before this call.
    AddInfo->BindSubjectType();
    // textEdited reports typing only, not text set by the program. That matters for the full name
    // below: copying the name into it through the record must not count as the user's own edit and
    // end the mirroring.
    connect(edtName, &QLineEdit::textEdited, this, &TfrmCompanyEdit::edtNameChange);
    connect(edtFullName, &QLineEdit::textEdited, this, [this] { MirrorName = false; });
    // The name is stored first, then the city is cleared and the city list narrowed to the chosen
    // country. Like textEdited, activated comes from the user's choice and not from a record being
    // displayed.
    connect(edtCountry, &QComboBox::activated, this, [this] {
        lookupChanged(edtCountry, u"CountryName"_s);
        edtCountryChange();
    });
    connect(edtRegion, &QComboBox::activated, this, [this] { lookupChanged(edtRegion, u"RegionName"_s); });
    connect(edtCity, &QComboBox::activated, this, [this] { lookupChanged(edtCity, u"CityName"_s); });
    connect(edtBank, &QComboBox::activated, this, [this] { lookupChanged(edtBank, u"BankName"_s); });
    connect(edtAcountManager, &QComboBox::activated, this,
            [this] { lookupChanged(edtAcountManager, u"ManagerName"_s); });
    // Calls PickDictionaryRecord directly instead of PickLookup because the result is needed: the
    // city is cleared only for a result above 0, so leaving the picker without a choice keeps it.
    connect(btnCountry, &QToolButton::clicked, this, [this] {
        if (PickDictionaryRecord(3, dsMainEdit->dataSet(), u"Country_id"_s, u"CountryName"_s, true, false,
                                 true, 0) > 0)
            edtCountryChange();
    });
    connect(btnRegion, &QToolButton::clicked, this,
            [this] { PickLookup(4, u"Region_id"_s, u"RegionName"_s); });
    connect(btnCity, &QToolButton::clicked, this, [this] { PickLookup(6, u"City_id"_s, u"CityName"_s); });
    connect(btnBank, &QToolButton::clicked, this, [this] { PickLookup(31, u"Bank_id"_s, u"BankName"_s); });
    // The lookups are reloaded first so that the picker works on the current contacts.
    connect(btnAccountManager, &QToolButton::clicked, this, [this] {
        dmMain->RefreshLookups();
        PickLookup(14, u"AccountManager_id"_s, u"ManagerName"_s);
    });
    // The default way to open a link. eventFilter calls it through this member, so another
    // function can be put in its place, and an empty one turns opening off.
    OpenUrl = [](const QString &url) {
        // Started without a shell; the URL is one argument.
        if (!QProcess::startDetached(u"xdg-open"_s, {url}, QApplication::applicationDirPath()))
            qWarning("xdg-open could not be started for %s", qUtf8Printable(url));
    };
    Retranslate();
}

void TfrmCompanyEdit::Retranslate()
{
    TfrmEditTemplate::Retranslate();
    setWindowTitle(msg(u"Company"_s));
    for (const Label &l : std::as_const(m_labels))
        l.label->setText(msg(QString::fromLatin1(l.key)));
}

void TfrmCompanyEdit::FormShow()
{
    // Opened before the base class shows the record, so the combos have rows in which to find the
    // stored ids. The phone type defaults below also search an open list.
    for (DataSet *list : {dmMain->cdPhoneType, dmMain->cdCountry, dmMain->cdRegion, dmMain->cdCity,
                          dmMain->cdBank, dmMain->cdCompanyType, dmMain->cdContactLookup})
        openList(list);
    TfrmEditTemplate::FormShow();
    DataSet *ds = dsMainEdit->dataSet();
    // Can only narrow what the base class decided: a field it disabled stays disabled, and an
    // enabled one stays so for an administrator or when the setting allows editing full names.
    edtFullName->setEnabled(edtFullName->isEnabled() &&
                            (CurrentUserIsAdmin || SharedSettings.UserCanEditFullCompanyName));
    // Limits the account manager's choices to workers. The list is shared through dmMain, so
    // FormClose has to take the filter off again.
    dmMain->cdContactLookup->setFilter(u"IsWorker=1"_s);
    dmMain->cdContactLookup->setFiltered(true);
    filterCities();
    applyPhoneMask();
    const auto *options = morvane::core::CurrentOptions();
    // Defaults go to new records only, and to a type that is still empty. The configured id must
    // be above 0 and present in the phone types, so an id whose type has been deleted is not
    // stored.
    if (ds && ds->state() == DataSetState::Insert && options) {
        for (int i = 0; i < 3; ++i) {
            morvane::db::Field &type = ds->field(u"PhoneType"_s + QString::number(i + 1) + u"_id"_s);
            const int def = options->defaultPhoneType[i];
            if (type.isNull() && def > 0 && !dmMain->cdPhoneType->lookup(u"id"_s, {def}, u"id"_s).isNull())
                type.setValue(def);
        }
    }
    // The full name follows the name while the two are equal. A new record with both empty
    // compares equal and mirrors from the first key; "Acme" with "Acme Limited" does not. Without
    // a data set mirroring is off.
    MirrorName = ds && ds->field(u"FullName"_s).asString() == ds->field(u"Name"_s).asString();
    // Whether the name editor ended up enabled tells the additional fields if they may be edited,
    // so this comes after the base FormShow. The size is adjusted afterwards, when those fields
    // have been loaded.
    AddInfo->LoadFieldsOfDialog(edtName->isEnabled());
    adjustSize();
    // A new company starts with its name.
    if (ds && ds->state() == DataSetState::Insert)
        FocusIfPossible(edtName);
}

// The city and contact lists belong to dmMain and outlive this dialog; filters left on them would
// hide rows from their other users.
void TfrmCompanyEdit::FormClose()
{
    TfrmEditTemplate::FormClose();
    dmMain->cdCity->setFiltered(false);
    dmMain->cdCity->setFilter(QString());
    dmMain->cdContactLookup->setFiltered(false);
    dmMain->cdContactLookup->setFilter(QString());
}

// Country 7 gives the filter "country_id= 7". With no country, no open data set or no such field
// the filter is removed, so the full city list is offered instead of an empty one.
void TfrmCompanyEdit::filterCities()
{
    const DataSet *ds = dsMainEdit->dataSet();
    DataSet *cities = dmMain->cdCity;
    const morvane::db::Field *country = ds && ds->isActive() ? ds->findField(u"Country_id"_s) : nullptr;
    if (country && !country->isNull()) {
        cities->setFilter(u"country_id= "_s + QString::number(country->asInteger()));
        cities->setFiltered(true);
    } else {
        cities->setFiltered(false);
        cities->setFilter(QString());
    }
}

// Done on each show, so a mask changed in the settings applies the next time the dialog opens.
void TfrmCompanyEdit::applyPhoneMask()
{
    for (TDBTextEdit *phone : edtPhone)
        phone->SetPhoneMask(SharedSettings.PhoneMask);
}

// Runs at each key typed in the name. Once the user types in the full name, MirrorName is false
// and the two stay independent until the next FormShow compares them again.
void TfrmCompanyEdit::edtNameChange()
{
    DataSet *ds = dsMainEdit->dataSet();
    if (MirrorName && editing(ds))
        ds->field(u"FullName"_s).setValue(edtName->text());
}

// Expects Country_id to hold the new country already, since filterCities reads it from the record.
// The city's id and name are cleared together, because a city of the former country would no
// longer be in the filtered list.
void TfrmCompanyEdit::edtCountryChange()
{
    DataSet *ds = dsMainEdit->dataSet();
    filterCities();
    if (editing(ds)) {
        ds->field(u"City_id"_s).setValue(QVariant());
        ds->field(u"CityName"_s).setValue(QVariant());
    }
}

void TfrmCompanyEdit::lookupChanged(TDBLookupComboBox *editor, const QString &nameField)
{
    DataSet *ds = dsMainEdit->dataSet();
    if (!editing(ds))
        return;
    // A null key stores a null name, whatever text the combo shows, so the name never outlives its
    // id.
    ds->field(nameField).setValue(editor->KeyValue().isNull() ? QVariant() : editor->currentText());
}

void TfrmCompanyEdit::PickLookup(int number, const QString &idField, const QString &nameField)
{
    if (DataSet *ds = dsMainEdit->dataSet())
        PickDictionaryRecord(number, ds, idField, nameField, true, false, true, 0);
}

// Only warns: the number stays in the field and the user can go on. An empty number, or no mask in
// the settings, is accepted silently.
void TfrmCompanyEdit::ValidatePhone(int index)
{
    const QString mask = SharedSettings.PhoneMask;
    if (mask.isEmpty() || edtPhone[index]->text().trimmed().isEmpty())
        return;
    if (!edtPhone[index]->FillsPhoneMask())
        MessageDlgEx(morvane::i18n::msgFormat(u"msgPhoneYouHaveEnteredIsNotValid"_s, mask), mtWarning, {mbOK},
                     0, mbOK);
}

// Returns an empty string for text it refuses: no "@", a leading "-", a colon, or a space or
// control character inside. Because of the colon rule, text that already starts with "mailto:" is
// refused too; the prefix is added here.
QString TfrmCompanyEdit::MailUrl(const QString &text)
{
    const QString address = text.trimmed();
    if (address.isEmpty() || address.startsWith(u'-') || address.contains(u':') || !address.contains(u'@') ||
        std::any_of(address.begin(), address.end(),
                    [](QChar c) { return c.isSpace() || c.category() == QChar::Other_Control; }))
        return {};
    const QUrl url(u"mailto:"_s + address, QUrl::StrictMode);
    return url.isValid() ? url.toString(QUrl::FullyEncoded) : QString();
}

QString TfrmCompanyEdit::WebUrl(const QString &text)
{
    QString address = text.trimmed();
    if (address.isEmpty() || address.startsWith(u'-') ||
        std::any_of(address.begin(), address.end(),
                    [](QChar c) { return c.isSpace() || c.category() == QChar::Other_Control; }))
        return {};
    const bool hasScheme = address.startsWith(u"http://"_s, Qt::CaseInsensitive) ||
                           address.startsWith(u"https://"_s, Qt::CaseInsensitive);
    if (!hasScheme) {
        // Another scheme ("file:", "javascript:") is never opened.
        if (address.contains(u"://"_s) || QUrl(address).scheme().size() > 1)
            return {};
        address.prepend(u"http://"_s);
    }
    // The parsed URL is checked again, scheme and host included, because the tests above looked
    // only at the typed text. The encoded form of this same URL is returned, so what was checked
    // is what gets opened.
    const QUrl url = QUrl::fromUserInput(address);
    // A user part before the host ("info@site") hides where the link goes.
    if (!url.isValid() || (url.scheme() != u"http"_s && url.scheme() != u"https"_s) || url.host().isEmpty() ||
        !url.userInfo().isEmpty())
        return {};
    return url.toString(QUrl::FullyEncoded);
}

// Sees the events of the phone, e-mail and web editors, on which the constructor installed it.
// Ctrl with a left click opens a link, Ctrl+Delete empties a phone, and the rest goes to the base
// class.
bool TfrmCompanyEdit::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::MouseButtonPress && (watched == edtEmail || watched == edtwww)) {
        const auto *mouse = static_cast<QMouseEvent *>(event);
        if (mouse->button() == Qt::LeftButton && (mouse->modifiers() & Qt::ControlModifier)) {
            const QString url = watched == edtEmail ? MailUrl(edtEmail->text()) : WebUrl(edtwww->text());
            if (!url.isEmpty() && OpenUrl)
                OpenUrl(url);
            // The click is consumed even when the text was refused, so Ctrl+click never moves the
            // cursor in the editor.
            return true;
        }
    }
    if (event->type() == QEvent::KeyPress) {
        const auto *key = static_cast<QKeyEvent *>(event);
        for (TDBTextEdit *phone : edtPhone)
            if (watched == phone && key->key() == Qt::Key_Delete && key->modifiers() == Qt::ControlModifier) {
                DataSet *ds = dsMainEdit->dataSet();
                // A field that cannot be modified is left alone. Otherwise a record that is only
                // being viewed is put into edit state first, and the phone becomes null, not an
                // empty string.
                if (ds && phone->DataBinding().canModify()) {
                    if (!editing(ds))
                        ds->edit();
                    ds->field(phone->DataField()).setValue(QVariant());
                }
                // Consumed in either case, or the line edit would also run its own Ctrl+Delete,
                // which deletes to the end of the word.
                return true;
            }
    }
    return TfrmEditTemplate::eventFilter(watched, event);
}

void TfrmCompanyEdit::btnOKClick()
{
    // Moving the focus makes the editor being typed in finish, so its text can reach the record
    // before the values are read below. It may also bring up the phone warning, which does not
    // stop the saving.
    if (isVisible() && btnOK->isEnabled())
        btnOK->setFocus(Qt::OtherFocusReason);
    // Lets events queued by the focus change run before the record is read.
    QApplication::processEvents();
    DataSet *ds = dsMainEdit->dataSet();
    // Only a new company is compared with the others; an existing one, or a program without
    // dmChecker, goes straight to the base class. When the check returns false, the method ends
    // here and the base class's OK handling does not run, so the user can correct the entries.
    if (ds && ds->state() == DataSetState::Insert && dmChecker) {
        const TSimilarCompany values{ds->field(u"Name"_s).asString(), ds->field(u"Phone1"_s).asString(),
                                     ds->field(u"Phone2"_s).asString(), ds->field(u"Phone3"_s).asString(),
                                     ds->field(u"EMailAddress"_s).asString()};
        if (!dmChecker->CheckSimilarCompanies(this, values))
            return;
    }
    TfrmEditTemplate::btnOKClick();
}

TfrmCompanyActivityEdit::TfrmCompanyActivityEdit(QWidget *parent) : TfrmEditTemplate(parent)
{
    setObjectName(u"frmCompanyActivityEdit"_s);
    // Always works on the shared activity data set, so the caller positions or inserts the row
    // there before showing the dialog.
    dsMainEdit->setDataSet(dmMain->cdCompanyActivity);
    auto *grid = new QGridLayout(pnlControls);
    edtIndustry = BoundEditor<TDBLookupComboBox>("edtIndustry", "Industry_id");
    edtIndustry->SetListSource(dmMain->cdIndustry, u"ID"_s, u"Name"_s);
    edtActivityType = BoundEditor<TDBLookupComboBox>("edtActivityType", "ActivityType_id");
    edtActivityType->SetListSource(dmMain->cdActivityType, u"id"_s, u"Name"_s);
    edtDescription = BoundEditor<TDBMemo>("edtDescription", "Description");
    btnIndustry = PickerButton(pnlControls, u"btnIndustry"_s);
    btnActivityType = PickerButton(pnlControls, u"btnActivityType"_s);
    m_industry = new QLabel(pnlControls);
    m_activityType = new QLabel(pnlControls);
    m_description = new QLabel(pnlControls);
    grid->addWidget(m_industry, 0, 0);
    grid->addWidget(EditorRow(pnlControls, {edtIndustry, btnIndustry}), 0, 1);
    grid->addWidget(m_activityType, 1, 0);
    grid->addWidget(EditorRow(pnlControls, {edtActivityType, btnActivityType}), 1, 1);
    grid->addWidget(m_description, 2, 0, Qt::AlignTop);
    grid->addWidget(edtDescription, 2, 1);
    grid->setColumnStretch(1, 1);
    // Plays the part lookupChanged has in the company dialog: the name is stored beside the id,
    // and null when nothing is chosen. The connections below copy this lambda, since it is local
    // to the constructor.
    const auto nameOf = [this](TDBLookupComboBox *combo, const QString &field) {
        DataSet *ds = dsMainEdit->dataSet();
        if (editing(ds))
            ds->field(field).setValue(combo->KeyValue().isNull() ? QVariant() : combo->currentText());
    };
    connect(edtIndustry, &QComboBox::activated, this,
            [this, nameOf] { nameOf(edtIndustry, u"IndustryName"_s); });
    connect(edtActivityType, &QComboBox::activated, this,
            [this, nameOf] { nameOf(edtActivityType, u"ActivityTypeName"_s); });
    connect(btnIndustry, &QToolButton::clicked, this, [this] {
        PickDictionaryRecord(2, dsMainEdit->dataSet(), u"industry_id"_s, u"IndustryName"_s, true, false, true,
                             0);
    });
    connect(btnActivityType, &QToolButton::clicked, this, [this] {
        PickDictionaryRecord(42, dsMainEdit->dataSet(), u"ActivityType_id"_s, u"ActivityTypeName"_s, true,
                             false, true, 0);
    });
    resize(420, 220);
    // Comes last because Retranslate sets the texts of the three labels created above.
    Retranslate();
}

void TfrmCompanyActivityEdit::Retranslate()
{
    TfrmEditTemplate::Retranslate();
    setWindowTitle(msg(u"dBranches"_s));
    m_industry->setText(msg(u"eIndustry:"_s));
    m_activityType->setText(msg(u"eActivityType:"_s));
    m_description->setText(msg(u"Description:"_s));
}

void TfrmCompanyActivityEdit::FormShow()
{
    // Opened before the base FormShow for the same reason as in the company dialog: the combos
    // need rows to show the stored ids.
    for (DataSet *list : {dmMain->cdIndustry, dmMain->cdActivityType})
        openList(list);
    TfrmEditTemplate::FormShow();
}
