/*
 * Edits one contact in two dialogs: the contact's own fields, and the user flags and password that
 * an administrator opens from there. Both work on the same row, so flags changed in the second
 * dialog belong to the same edit. FormShow narrows shared lookup lists and decides whether Dear
 * and the full position follow the name and the position; FormClose lifts the list filters. On OK
 * a new row first goes through the similar-contact check, then the typed password is handed to
 * dmMain and the base dialog finishes.
 */
#include "ContactPersonEdit.h"

#include "AddInfoInnerFrame.h"
#include "CheckerDataModule.h"
#include "Connection.h"
#include "DBEditors.h"
#include "DataSet.h"
#include "DataSource.h"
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
#include <QDesktopServices>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QToolButton>
#include <QUrl>

using namespace Qt::StringLiterals;
using morvane::db::DataSet;
using morvane::db::DataSetState;
using morvane::i18n::msg;

namespace {

// Numbers by which PickDictionaryRecord is told which list to open; 14 is the one the contacts
// picker registers under.
constexpr int dictCompany = 1, dictCountry = 3, dictRegion = 4, dictPhoneType = 5, dictCity = 6,
              dictDepartment = 7, dictPosition = 8, dictContact = 14;

// Guard for code that sets field values: a missing data set, or one that is only browsing, yields
// false.
bool editing(const DataSet *ds)
{
    return ds && (ds->state() == DataSetState::Edit || ds->state() == DataSetState::Insert);
}

} // namespace

TfrmContactEdit::TfrmContactEdit(morvane::db::Connection &connection, QWidget *parent)
    : TfrmEditTemplate(parent), m_connection(connection)
{
    setObjectName(u"frmContactEdit"_s);
    auto *grid = new QGridLayout(pnlControls);
    int row = 0;
    // Labels are gathered in m_labels with their message key, so that Retranslate can refill each
    // text.
    const auto label = [&](const char *key) {
        auto *l = new QLabel(pnlControls);
        l->setProperty("key", QString::fromLatin1(key));
        m_labels << l;
        return l;
    };
    // Each half of the grid takes three columns: label, editor, button. For column 1 the label
    // goes to 3, the editor to 4 and the button to 5; without a button the editor spans both
    // remaining columns. The caller moves row on itself.
    const auto place = [&](const char *key, QWidget *editor, QToolButton *button = nullptr, int column = 0) {
        grid->addWidget(label(key), row, column * 3);
        grid->addWidget(editor, row, column * 3 + 1, 1, button ? 1 : 2);
        if (button)
            grid->addWidget(button, row, column * 3 + 2);
    };
    // A null list, as when dmMain is absent, leaves the editor bound to its field but without a
    // list source.
    const auto lookup = [&](const char *name, const char *field, DataSet *list) {
        auto *editor = BoundEditor<TDBLookupComboBox>(name, field);
        if (list)
            editor->SetListSource(list, u"id"_s, u"Name"_s);
        return editor;
    };
    // "..." picks from the dictionary into the id and name fields of the row.
    const auto picker = [this](int number, const QString &idField, const QString &nameField,
                               std::function<void(int)> after = {}) {
        auto *button = new QToolButton(pnlControls);
        button->setText(u"..."_s);
        // The number, the field names and the follow-up are captured by value, since the click
        // comes after the constructor's locals are gone.
        connect(button, &QToolButton::clicked, this, [this, number, idField, nameField, after] {
            DataSet *ds = dsMainEdit->dataSet();
            if (!ds || !ds->isActive())
                return;
            // The picked id and name go into this row, so a browsing data set is put into edit
            // first.
            if (ds->state() == DataSetState::Browse)
                ds->edit();
            if (number == dictContact && dmMain)
                dmMain->RefreshLookups();
            const morvane::db::Field &id = ds->field(idField);
            const int picked = PickDictionaryRecord(number, ds, idField, nameField, true, false, true,
                                                    id.isNull() ? 0 : id.asInteger());
            if (after)
                after(picked);
        });
        return button;
    };

    edtName = BoundEditor<TDBTextEdit>("edtName", "Name");
    place("eContactName:", edtName);
    edtDear = BoundEditor<TDBTextEdit>("edtDear", "Dear");
    place("eDear:", edtDear, nullptr, 1);
    ++row;
    edtSex = BoundEditor<TDBPickEdit>("edtSex", "Sex");
    edtSex->SetItems({u"Male"_s, u"Female"_s});
    place("eGender:", edtSex);
    edtCode = BoundEditor<TDBTextEdit>("edtCode", "Code");
    place("eCode:", edtCode, nullptr, 1);
    ++row;
    edtCompany = lookup("edtCompany", "Company_id", dmMain ? dmMain->cdCompanyLookup : nullptr);
    // Only a positive id starts the fill; anything else names no company to read.
    btnCompany = picker(dictCompany, u"Company_id"_s, u"CompanyName"_s, [this](int picked) {
        if (picked > 0)
            FillFromCompany(picked);
    });
    place("eCompany:", edtCompany, btnCompany);
    edtDivision = lookup("edtDivision", "Department_id", dmMain ? dmMain->cdDepartment : nullptr);
    place("eDepartment:", edtDivision, picker(dictDepartment, u"Department_id"_s, u"DepartmentName"_s), 1);
    ++row;
    edtPosition = lookup("edtPosition", "Position_id", dmMain ? dmMain->cdPosition : nullptr);
    place("ePosition:", edtPosition,
          picker(dictPosition, u"Position_id"_s, u"PositionName"_s, [this](int picked) {
              if (picked > 0)
                  PositionChanged();
          }));
    edtFullPositionName = BoundEditor<TDBTextEdit>("edtFullPositionName", "FullPositionName");
    place("eFullPosition:", edtFullPositionName, nullptr, 1);
    ++row;
    edtAcountManager =
        lookup("edtAcountManager", "AccountManager_id", dmMain ? dmMain->cdContactLookup : nullptr);
    place("eResponsible:", edtAcountManager, picker(dictContact, u"AccountManager_id"_s, u"ManagerName"_s));
    ++row;
    edtCountry = lookup("edtCountry", "Country_id", dmMain ? dmMain->cdCountry : nullptr);
    place("eCountry:", edtCountry, picker(dictCountry, u"Country_id"_s, u"CountryName"_s, [this](int picked) {
              DataSet *ds = dsMainEdit->dataSet();
              // Zero passes this test too, unlike for the company and the position, so only a
              // negative result leaves the city as it was.
              if (picked >= 0 && editing(ds))
                  ds->field(u"City_id"_s).clear();
          }));
    edtRegion = lookup("edtRegion", "Region_id", dmMain ? dmMain->cdRegion : nullptr);
    place("eRegion:", edtRegion, picker(dictRegion, u"Region_id"_s, u"RegionName"_s), 1);
    ++row;
    edtCity = lookup("edtCity", "City_id", dmMain ? dmMain->cdCity : nullptr);
    place("eCity:", edtCity, picker(dictCity, u"City_id"_s, u"CityName"_s));
    edtPostCode = BoundEditor<TDBTextEdit>("edtPostCode", "PostCode");
    place("ePostIndex:", edtPostCode, nullptr, 1);
    ++row;
    edtAddress = BoundEditor<TDBMemo>("edtAddress", "Address");
    edtAddress->setMaximumHeight(54);
    grid->addWidget(label("eAddress:"), row, 0);
    grid->addWidget(edtAddress, row, 1, 1, 5);
    ++row;
    // Four phones in two rows of two: i = 3 lands in the second row, at grid column 3. The editors
    // are created under a common name and field, then renamed and rebound, so i = 3 ends as
    // edtPhone4 on the field Phone4.
    for (int i = 0; i < 4; ++i) {
        const QString n = QString::number(i + 1);
        edtPhoneDesc[i] = BoundEditor<TDBLookupComboBox>("edtPhoneDesc", "PhoneType1_id");
        edtPhoneDesc[i]->setObjectName(u"edtPhoneDesc"_s + n);
        edtPhoneDesc[i]->SetDataField(u"PhoneType"_s + n + u"_id"_s);
        if (dmMain)
            edtPhoneDesc[i]->SetListSource(dmMain->cdPhoneType, u"id"_s, u"Name"_s);
        edtPhone[i] = BoundEditor<TDBTextEdit>("edtPhone", "Phone1");
        edtPhone[i]->setObjectName(u"edtPhone"_s + n);
        edtPhone[i]->SetDataField(u"Phone"_s + n);
        // Lets eventFilter handle Ctrl+Delete in the box and check the mask when the focus leaves
        // it.
        edtPhone[i]->installEventFilter(this);
        auto *pair = new QHBoxLayout;
        pair->addWidget(edtPhoneDesc[i], 2);
        // No name field is given to this picker; only a choice in the list beside it fills
        // Phone1Name to Phone4Name, through the connections made further down.
        pair->addWidget(picker(dictPhoneType, u"PhoneType"_s + n + u"_id"_s, QString()));
        pair->addWidget(edtPhone[i], 3);
        grid->addLayout(pair, row + i / 2, (i % 2) * 3, 1, 3);
    }
    // The phones took two rows without place(), and nothing has moved row past them yet.
    row += 2;
    edtEmail1 = BoundEditor<TDBTextEdit>("edtEmail1", "EMailAddress1");
    place("E-mail:", edtEmail1);
    edtEmail2 = BoundEditor<TDBTextEdit>("edtEmail2", "EMailAddress2");
    place("E-mail2:", edtEmail2, nullptr, 1);
    ++row;
    edtWWW = BoundEditor<TDBTextEdit>("edtWWW", "WEBAddress");
    edtWWW->installEventFilter(this);
    place("www:", edtWWW);
    ++row;
    // The contact type decides which additional fields apply; the editor shows it in its own row.
    AddInfo = new TfmAddInfoInner(connection, pnlControls);
    AddInfo->setObjectName(u"AddInfo"_s);
    AddInfo->DataType = 2;
    AddInfo->TypeDictionary = 9;
    AddInfo->TypeField = u"ContactType_id"_s;
    AddInfo->TypeNameField = u"ContactTypeName"_s;
    AddInfo->SubjInfoTable = u"xr_ContactInfo"_s;
    AddInfo->SubjInfoTypeTable = u"xr_AddInfoContactType"_s;
    AddInfo->FrameWidth = 657;
    AddInfo->Column1EditLeft = 112;
    AddInfo->Column2LabelLeft = 328;
    AddInfo->Column2EditLeft = 469;
    AddInfo->SubjectSource = dsMainEdit;
    if (dmMain) {
        // The list source is a DataSource, not a data set, so the contact types are wrapped in one
        // that the dialog owns.
        auto *types = new morvane::db::DataSource(this);
        types->setDataSet(dmMain->cdContactType);
        AddInfo->TypeListSource = types;
    }
    AddInfo->BindSubjectType();
    grid->addWidget(AddInfo, row, 0, 1, 6);
    ++row;
    grid->setColumnStretch(1, 1);
    grid->setColumnStretch(4, 1);

    pnlSupervisor = new QLabel(Panel1);
    pnlSupervisor->setObjectName(u"pnlSupervisor"_s);
    btnUserProperties = new TWebStyleButton(Panel1);
    btnUserProperties->setObjectName(u"btnUserProperties"_s);
    // Inserting at a position needs a box layout. Both go in front of what the panel already
    // holds, and the supervisor text takes the stretch.
    if (auto *bottom = qobject_cast<QBoxLayout *>(Panel1->layout())) {
        bottom->insertWidget(0, btnUserProperties);
        bottom->insertWidget(1, pnlSupervisor, 1);
    }
    connect(btnUserProperties, &QPushButton::clicked, this, &TfrmContactEdit::UserPropertiesClick);

    connect(edtName, &QLineEdit::textEdited, this, &TfrmContactEdit::NameEdited);
    // The textEdited signal comes from typing and not from setText, so a value filled in by the
    // program does not end the following; the user's own wording does.
    connect(edtDear, &QLineEdit::textEdited, this, [this] { DearFollowsName = false; });
    connect(edtFullPositionName, &QLineEdit::textEdited, this,
            [this] { FullPositionFollowsPosition = false; });
    connect(edtPosition, &QComboBox::activated, this, [this] { PositionChanged(); });
    // The name is written before the fill, because the user may decline it, and the new id would
    // then stand beside the old company's name.
    connect(edtCompany, &QComboBox::activated, this, [this] {
        DataSet *ds = dsMainEdit->dataSet();
        if (editing(ds)) {
            ds->field(u"CompanyName"_s).setValue(edtCompany->currentText());
            FillFromCompany(edtCompany->KeyValue());
        }
    });
    // The row keeps an id and a display name in separate fields. The binding covers the id, so the
    // name is copied from the chosen text.
    const auto nameFollows = [this](TDBLookupComboBox *editor, const QString &nameField) {
        connect(editor, &QComboBox::activated, this, [this, editor, nameField] {
            DataSet *ds = dsMainEdit->dataSet();
            if (editing(ds))
                ds->field(nameField).setValue(editor->currentText());
        });
    };
    nameFollows(edtDivision, u"DepartmentName"_s);
    nameFollows(edtAcountManager, u"ManagerName"_s);
    nameFollows(edtRegion, u"RegionName"_s);
    nameFollows(edtCity, u"CityName"_s);
    nameFollows(edtCountry, u"CountryName"_s);
    // Same rule as for the country's button: a city chosen under the former country must not stay.
    connect(edtCountry, &QComboBox::activated, this, [this] {
        DataSet *ds = dsMainEdit->dataSet();
        if (editing(ds))
            ds->field(u"City_id"_s).clear();
    });
    for (int i = 0; i < 4; ++i)
        nameFollows(edtPhoneDesc[i], u"Phone"_s + QString::number(i + 1) + u"Name"_s);

    UserProperty = new TfrmUserProperty(this);
    // Called through a function member, so the click handler works the same with another way of
    // showing the dialog.
    ShowUserProperty = [](TfrmUserProperty &dialog) { return dialog.exec(); };
    CheckSimilar = [](QDialog *dialog, const QString &name, const QStringList &phones, const QString &mail1,
                      const QString &mail2) {
        // Without a checker the answer is true, which lets btnOKClick go on. Below,
        // phones.value(n) gives an empty text when the list is shorter than four.
        if (!dmChecker)
            return true;
        return dmChecker->CheckSimilarContacts(dialog, TSimilarContact{name, phones.value(0), phones.value(1),
                                                                       phones.value(2), phones.value(3),
                                                                       mail1, mail2});
    };
    // Only web addresses leave the program; a bare host gets "http://".
    OpenUrl = [](const QString &url) { QDesktopServices::openUrl(QUrl(url)); };
    FocusControl = edtName;
    resize(760, 560);
    TfrmContactEdit::Retranslate();
}

void TfrmContactEdit::Retranslate()
{
    TfrmEditTemplate::Retranslate();
    for (QLabel *l : m_labels)
        l->setText(msg(l->property("key").toString()));
    // The width is measured anew because the text's length changes with the language; 24 pixels
    // are added to it.
    if (btnUserProperties) {
        btnUserProperties->setText(msg(u"User properties"_s));
        btnUserProperties->setMinimumWidth(
            btnUserProperties->fontMetrics().horizontalAdvance(btnUserProperties->text()) + 24);
    }
    if (pnlSupervisor)
        pnlSupervisor->setText(
            msg(u"  This is a special user, system administrator. It can not be deleted."_s));
}

// Prepares each opening: leftovers of the last one are reset, lookup lists are opened and
// filtered, and the row's state decides the presets, the following flags and the focus.
void TfrmContactEdit::FormShow()
{
    TfrmEditTemplate::FormShow();
    // Both values belong to one opening; a password kept from the last contact would otherwise be
    // handed over with this one.
    FilledFromCompany = false;
    NewPassword.reset();
    if (dmMain)
        for (DataSet *list : {dmMain->cdCompanyLookup, dmMain->cdContactType})
            if (!list->isActive())
                dmMain->Open(*list);
    DataSet *ds = dsMainEdit->dataSet();
    if (!ds)
        return;
    if (dmMain) {
        // The city list narrows to the contact's country: for country 7 the filter reads
        // Country_id = 7. Without a country no city filter is set here.
        const morvane::db::Field &country = ds->field(u"Country_id"_s);
        if (!country.isNull()) {
            dmMain->cdCity->setFilter(u"Country_id = "_s + QString::number(country.asLargeInt()));
            dmMain->cdCity->setFiltered(true);
        }
        // The responsible person is chosen among workers. The list is shared through dmMain, so
        // FormClose has to lift this filter.
        dmMain->cdContactLookup->setFilter(u"isWorker = 1"_s);
        dmMain->cdContactLookup->setFiltered(true);
    }
    for (TDBTextEdit *phone : edtPhone)
        phone->SetPhoneMask(SharedSettings.PhoneMask);
    if (ds->state() == DataSetState::Insert) {
        // A new row starts with both followers on: typing the name fills Dear and choosing a
        // position fills the full position, until the user edits those boxes.
        DearFollowsName = true;
        FullPositionFollowsPosition = true;
        for (int i = 1; i <= 4; ++i) {
            morvane::db::Field &type = ds->field(u"PhoneType"_s + QString::number(i) + u"_id"_s);
            const auto *options = morvane::core::CurrentOptions();
            const int preset = options ? options->defaultPhoneType[i - 1] : 0;
            // A preset applies only where the type is still empty and its id is found in the open
            // phone type list, so an id that no longer exists is not written. Options count from 0
            // and fields from 1: defaultPhoneType[0] goes to PhoneType1_id.
            if (type.isNull() && preset > 0 && dmMain && dmMain->cdPhoneType->isActive() &&
                dmMain->cdPhoneType->locate(u"id"_s, preset))
                type.setValue(preset);
        }
        ds->field(u"CreateDate"_s).setValue(QDateTime::currentDateTime());
    } else {
        // For an existing row the full position follows only if no position was set at opening,
        // and Dear only while it equals the name. A Dear that differs, such as a first name alone,
        // is left as it is.
        FullPositionFollowsPosition = ds->field(u"PositionName"_s).asString().isEmpty();
        DearFollowsName = ds->field(u"Name"_s).asString() == ds->field(u"Dear"_s).asString();
    }
    // IsAdmin 2 marks the special user that pnlSupervisor describes: its flags are locked even for
    // an administrator, its password is not.
    const bool special = ds->field(u"IsAdmin"_s).asInteger() == 2;
    pnlSupervisor->setVisible(special);
    btnUserProperties->setEnabled(CurrentUserIsAdmin);
    UserProperty->FlagsEditable = CurrentUserIsAdmin && !special;
    UserProperty->PasswordEditable = CurrentUserIsAdmin;
    AddInfo->LoadFieldsOfDialog(edtName->isEnabled());
    adjustSize();
    // A new contact starts with its name.
    if (ds->state() == DataSetState::Insert)
        FocusIfPossible(edtName);
    // Cleared before the call, so the offer is made once for each time the flag is set. It comes
    // last because the fill writes over the values prepared above.
    if (OfferCompanyFill) {
        OfferCompanyFill = false;
        FillFromCompany(ds->field(u"Company_id"_s).value());
    }
}

void TfrmContactEdit::FormClose()
{
    TfrmEditTemplate::FormClose();
    if (!dmMain)
        return;
    // The lists live on in dmMain after the dialog, so a filter left on would hide rows elsewhere.
    // Only the filtering is switched off; the filter texts stay.
    dmMain->cdCity->setFiltered(false);
    dmMain->cdContactLookup->setFiltered(false);
}

void TfrmContactEdit::NameEdited(const QString &text)
{
    DataSet *ds = dsMainEdit->dataSet();
    // Emptying the name stores a null in Dear, not an empty text.
    if (DearFollowsName && editing(ds))
        ds->field(u"Dear"_s).setValue(text.isEmpty() ? QVariant() : QVariant(text));
}

void TfrmContactEdit::PositionChanged()
{
    DataSet *ds = dsMainEdit->dataSet();
    if (!editing(ds))
        return;
    // Both ways of choosing a position, list and button, end here, and the name is taken from the
    // editor's text.
    ds->field(u"PositionName"_s).setValue(edtPosition->currentText());
    if (FullPositionFollowsPosition)
        ds->field(u"FullPositionName"_s).setValue(edtPosition->currentText());
}

// Copies the company's address, phones, e-mail and web address into the contact after asking. The
// company id is set whatever the answer; the other fields and FilledFromCompany change only after
// Yes and when the company's row is found.
void TfrmContactEdit::FillFromCompany(const QVariant &companyId)
{
    DataSet *ds = dsMainEdit->dataSet();
    if (!editing(ds) || companyId.isNull() || companyId.toLongLong() <= 0)
        return;
    ds->field(u"Company_id"_s).setValue(companyId);
    if (MessageDlgEx(msg(u"msgContactFillContactWithCompany"_s), mtConfirmation, {mbYes, mbNo}, 0, mbYes) !=
        mrYes)
        return;
    // Read by column number below, so the order of the SELECT list and those numbers must change
    // together. The outer joins keep the company's row even when it has no country, region, city
    // or phone type.
    const auto company = m_connection.query(
        u"SELECT xr_Company.Name, xr_Company.Country_id, xr_Country.Name AS CountryName, "
        u"xr_Company.PostCode, "
        u"xr_Company.Region_id, xr_Region.Name AS RegionName, xr_Company.PhoneType1_id, "
        u"xr_Company.PhoneType2_id, "
        u"xr_Company.PhoneType3_id, PT1.Name, PT2.Name, PT3.Name, xr_Company.Phone1, xr_Company.Phone2, "
        u"xr_Company.Phone3, xr_Company.EMailAddress, xr_Company.WEBAddress, xr_Company.City_id, "
        u"xr_City.Name AS CityName, xr_Company.Address FROM xr_Company "
        u"LEFT OUTER JOIN xr_Country ON xr_Company.Country_id = xr_Country.id "
        u"LEFT OUTER JOIN xr_Region ON xr_Company.Region_id = xr_Region.id "
        u"LEFT OUTER JOIN xr_City ON xr_Company.City_id = xr_City.id "
        u"LEFT OUTER JOIN xr_PhoneType PT1 ON xr_Company.PhoneType1_id = PT1.id "
        u"LEFT OUTER JOIN xr_PhoneType PT2 ON xr_Company.PhoneType2_id = PT2.id "
        u"LEFT OUTER JOIN xr_PhoneType PT3 ON xr_Company.PhoneType3_id = PT3.id "
        u"WHERE xr_Company.id = :id"_s,
        {{u"id"_s, companyId}});
    if (company.rows.empty())
        return;
    FilledFromCompany = true;
    const auto &c = company.rows[0];
    // An id the company lacks leaves the contact's own value standing. The plain fields set
    // without this helper have no such test and are overwritten, even with null.
    const auto setWhenSet = [&](const QString &idField, const QString &nameField, int idColumn,
                                int nameColumn) {
        if (c[idColumn].isNull())
            return;
        ds->field(idField).setValue(c[idColumn]);
        if (!nameField.isEmpty())
            ds->field(nameField).setValue(c[nameColumn]);
    };
    ds->field(u"CompanyName"_s).setValue(c[0]);
    setWhenSet(u"Country_id"_s, u"CountryName"_s, 1, 2);
    ds->field(u"PostCode"_s).setValue(c[3]);
    setWhenSet(u"Region_id"_s, u"RegionName"_s, 4, 5);
    // For i = 2 the type id is column 8, its name column 11 and the number column 14; they go to
    // PhoneType3_id, Phone3Name and Phone3. The contact's fourth phone is not touched.
    for (int i = 0; i < 3; ++i) {
        const QString n = QString::number(i + 1);
        setWhenSet(u"PhoneType"_s + n + u"_id"_s, u"Phone"_s + n + u"Name"_s, 6 + i, 9 + i);
        ds->field(u"Phone"_s + n).setValue(c[12 + i]);
    }
    ds->field(u"EMailAddress1"_s).setValue(c[15]);
    ds->field(u"WEBAddress"_s).setValue(c[16]);
    setWhenSet(u"City_id"_s, u"CityName"_s, 17, 18);
    ds->field(u"Address"_s).setValue(c[19]);
}

void TfrmContactEdit::UserPropertiesClick()
{
    DataSet *ds = dsMainEdit->dataSet();
    if (!ds || !CurrentUserIsAdmin)
        return;
    // The dialog is made once in the constructor, so it is given the current row on each click.
    UserProperty->dsMainEdit->setDataSet(ds);
    const int result = ShowUserProperty(*UserProperty);
    // The password does not go into the row but waits in NewPassword until btnOKClick. Cancel, or
    // boxes nobody typed in, leave NewPassword as it was.
    if (result == mrOk && UserProperty->PasswordTouched)
        NewPassword = UserProperty->edtPassword->text();
}

void TfrmContactEdit::OpenWebAddress()
{
    const QString text = edtWWW->text().trimmed();
    if (text.isEmpty())
        return;
    const QUrl url = QUrl::fromUserInput(text.contains(u"://"_s) ? text : u"http://"_s + text);
    // Decided by the parsed scheme, not by the raw text: an address with another scheme, such as
    // ftp, is not opened.
    if (url.scheme() == u"http"_s || url.scheme() == u"https"_s)
        OpenUrl(url.toString());
}

bool TfrmContactEdit::eventFilter(QObject *watched, QEvent *event)
{
    // A plain click goes on to the editor to place the cursor; with Ctrl held the address opens
    // instead and the press ends here.
    if (watched == edtWWW && event->type() == QEvent::MouseButtonPress &&
        static_cast<QMouseEvent *>(event)->modifiers().testFlag(Qt::ControlModifier)) {
        OpenWebAddress();
        return true;
    }
    if (event->type() == QEvent::KeyPress) {
        auto *key = static_cast<QKeyEvent *>(event);
        for (int i = 0; i < 4; ++i) {
            // The modifiers must be exactly Ctrl; with Shift added the key is not handled here.
            // The press is consumed even when the row is not being edited, so the editor does not
            // act on it.
            if (watched == edtPhone[i] && key->key() == Qt::Key_Delete &&
                key->modifiers() == Qt::ControlModifier) {
                DataSet *ds = dsMainEdit->dataSet();
                if (editing(ds))
                    ds->field(u"Phone"_s + QString::number(i + 1)).clear();
                return true;
            }
        }
    }
    if (event->type() == QEvent::FocusOut) {
        for (TDBTextEdit *phone : edtPhone) {
            // This only warns: the number stays as typed and the focus is not brought back to the
            // box.
            if (watched == phone && !phone->FillsPhoneMask())
                MessageDlgEx(
                    morvane::i18n::msgFormat(u"msgPhoneYouHaveEnteredIsNotValid"_s, SharedSettings.PhoneMask),
                    mtWarning, {mbOK}, 0, mbOK);
        }
    }
    return TfrmEditTemplate::eventFilter(watched, event);
}

void TfrmContactEdit::btnOKClick()
{
    // Taking the focus makes the last editor lose it, and pending events are then processed, so
    // the phone mask check and other focus handling run before the fields are read.
    btnOK->setFocus();
    QApplication::processEvents();
    DataSet *ds = dsMainEdit->dataSet();
    // Only a new contact is compared with the existing ones. A false answer keeps the dialog open,
    // with no password handed over.
    if (ds && ds->state() == DataSetState::Insert && CheckSimilar) {
        QStringList phones;
        for (int i = 1; i <= 4; ++i)
            phones << ds->field(u"Phone"_s + QString::number(i)).asString();
        if (!CheckSimilar(this, ds->field(u"Name"_s).asString(), phones,
                          ds->field(u"EMailAddress1"_s).asString(), ds->field(u"EMailAddress2"_s).asString()))
            return;
    }
    // The writer stores it with the row; the section drops it after the dialog.
    if (dmMain)
        dmMain->NewContactPassword = NewPassword;
    // Comes last, because the password has to be in dmMain before the base dialog finishes the
    // edit.
    TfrmEditTemplate::btnOKClick();
}

// User properties.

TfrmUserProperty::TfrmUserProperty(QWidget *parent) : TfrmEditTemplate(parent)
{
    setObjectName(u"frmUserProperty"_s);
    auto *grid = new QGridLayout(pnlControls);
    // The two check boxes are bound to the contact's row; the password boxes are plain line edits,
    // so typing in them changes no field.
    chWorker = BoundEditor<TDBCheckBox>("chWorker", "isWorker");
    chAdmin = BoundEditor<TDBCheckBox>("chAdmin", "IsAdmin");
    lblPassword = new QLabel(pnlControls);
    lblPassword2 = new QLabel(pnlControls);
    edtPassword = new QLineEdit(pnlControls);
    edtPassword->setObjectName(u"edtPassword"_s);
    edtPassword2 = new QLineEdit(pnlControls);
    edtPassword2->setObjectName(u"edtPassword2"_s);
    for (QLineEdit *e : {edtPassword, edtPassword2}) {
        e->setEchoMode(QLineEdit::Password);
        // Clearing the boxes from code does not emit textEdited, so only typing marks the password
        // as changed.
        connect(e, &QLineEdit::textEdited, this, [this] { PasswordTouched = true; });
    }
    grid->addWidget(chWorker, 0, 0, 1, 2);
    grid->addWidget(chAdmin, 1, 0, 1, 2);
    grid->addWidget(lblPassword, 2, 0);
    grid->addWidget(edtPassword, 2, 1);
    grid->addWidget(lblPassword2, 3, 0);
    grid->addWidget(edtPassword2, 3, 1);
    connect(chWorker, &QCheckBox::toggled, this, &TfrmUserProperty::UpdateStates);
    FocusControl = chWorker;
    TfrmUserProperty::Retranslate();
}

void TfrmUserProperty::Retranslate()
{
    TfrmEditTemplate::Retranslate();
    setWindowTitle(msg(u"User properties"_s));
    // There is nothing to fill until the constructor has made the boxes; it calls this method
    // itself at its end.
    if (!chWorker)
        return;
    chWorker->setText(msg(u"eEmployee/user"_s));
    chAdmin->setText(msg(u"eAdministrator"_s));
    lblPassword->setText(msg(u"ePassword:"_s));
    lblPassword2->setText(msg(u"eConfirmPassword:"_s));
}

void TfrmUserProperty::FormShow()
{
    TfrmEditTemplate::FormShow();
    // The stored password never comes back into the dialog: empty boxes leave it as it is.
    edtPassword->clear();
    edtPassword2->clear();
    PasswordTouched = false;
    // Called directly, since toggled comes only when the check box changes, while FlagsEditable
    // and PasswordEditable may differ from the last opening.
    UpdateStates();
}

void TfrmUserProperty::UpdateStates()
{
    const bool worker = chWorker->isChecked();
    chWorker->setEnabled(FlagsEditable);
    // The administrator flag and the password depend on the worker flag: with it unticked these
    // controls are disabled, though chAdmin keeps its tick.
    chAdmin->setEnabled(FlagsEditable && worker);
    for (QWidget *w : {static_cast<QWidget *>(lblPassword), static_cast<QWidget *>(lblPassword2),
                       static_cast<QWidget *>(edtPassword), static_cast<QWidget *>(edtPassword2)})
        w->setEnabled(PasswordEditable && worker);
}

void TfrmUserProperty::btnOKClick()
{
    // Two empty boxes count as equal, so OK works without a new password. On a mismatch the dialog
    // stays open with both texts in place.
    if (edtPassword->text() != edtPassword2->text()) {
        MessageDlgEx(msg(u"msgConfirmPasswordInvalid"_s), mtWarning, {mbOK}, 0, mbOK);
        return;
    }
    TfrmEditTemplate::btnOKClick();
}
