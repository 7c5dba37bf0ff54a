/*
 * Builds, as plain data, the column sets of the company and contact lists and of the grids on
 * their tabs. Each entry pairs a field name with a caption key and, where needed, a display kind
 * such as Money or Flag. The two list functions return one fixed layout each, while the two tab
 * functions choose theirs by comparing the grid's name with literals. Task columns and invoice
 * line columns are written once and shared, so a change to either reaches more than one layout.
 * Nothing is kept between calls and no query runs here.
 */
#include "ListLayouts.h"

using namespace Qt::StringLiterals;

namespace {

// Adds at the end, so the order of the calls is the order of the columns in the vector.
void append(std::vector<TListColumn> &columns, const std::vector<TListColumn> &more)
{
    columns.insert(columns.end(), more.begin(), more.end());
}

// The columns of the task lists, as the tasks panel of the home page heads them.
std::vector<TListColumn> taskColumns()
{
    // Used by the grdTask branch of both tab functions. Only the captioned columns are shared:
    // each branch sets its own inner fields, because the two task lists carry different flags.
    return {{u"Name", u"TaskName"},
            {u"TypeName", u"Type"},
            {u"StateName", u"State"},
            {u"ResultName", u"Result"},
            {u"PriorityName", u"Priority"},
            {u"ManagerName", u"Responsible person"},
            {u"DepartmentName", u"Department"},
            {u"SaleName", u"Sale"},
            {u"StartDateTime", u"Start time"},
            {u"EndDateTime", u"End time"},
            {u"CompletedDateTime", u"Actual end time"},
            {u"DonePercent", u"Complete"},
            {u"StartCounter", u"Counter started at"}};
}

} // namespace

TListLayout CompanyListLayout()
{
    TListLayout layout;
    // Keys that end in a colon are dialog captions reused as they are. The keys without one, such
    // as "Company type", are messages of their own.
    layout.columns = {{u"Name", u"eCompanyName:"},
                      {u"FullName", u"eFullName:"},
                      {u"Code", u"eCode:"},
                      {u"EMailAddress", u"E-mail:"},
                      {u"WEBAddress", u"www:"},
                      {u"Address", u"eAddress:"},
                      {u"PostCode", u"ePostIndex:"},
                      {u"CountryName", u"eCountry:"},
                      {u"RegionName", u"eRegion:"},
                      {u"CityName", u"eCity:"},
                      {u"BankName", u"eBank:"},
                      {u"AccountNumber", u"eAccountNumber:"},
                      {u"ManagerName", u"eResponsible:"},
                      {u"CompanyTypeName", u"Company type"},
                      {u"CreateDate", u"Created"},
                      {u"EditDate", u"Modified"}};
    // Adds Phone1 to Phone3, captioned from the one key "Phone".
    append(layout.columns, NumberedColumns(u"Phone"_s, QString(), u"Phone", 3));
    // The suffix comes after the number, giving Phone1Name to Phone3Name. As this is a separate
    // call, the three numbers stand together before the three type names, not in pairs. The list
    // then has 16 + 3 + 3 = 22 columns.
    append(layout.columns, NumberedColumns(u"Phone"_s, u"Name"_s, u"Phone type", 3));
    // Name, phone and responsible unless the user chose other columns.
    layout.shownAtFirst = [](const QString &field) {
        // Compares whole field names, so Phone1 passes while Phone2 and Phone1Name do not. A
        // renamed field must be changed here as well, or it drops out of the first view.
        return field == u"Name"_s || field == u"Phone1"_s || field == u"ManagerName"_s;
    };
    return layout;
}

TListLayout CompanyTabLayout(const QString &grid)
{
    TListLayout layout;
    // Names are compared exactly, letter case included. If the grid's object name changes, its
    // branch no longer matches and the default layout is returned without any error.
    if (grid == u"grdContactInCompany"_s) {
        layout.columns = {
            {u"Name", u"ContactName"},        {u"isWorker", u"eEmployee/user", TColumnShow::Flag},
            {u"CompanyName", u"eCompany:"},   {u"DepartmentName", u"eDepartment:"},
            {u"PositionName", u"ePosition:"}, {u"FullPositionName", u"eFullPosition:"}};
        // A count of 1 still gives a numbered field, Phone1. The contacts list asks for four
        // numbers.
        append(layout.columns, NumberedColumns(u"Phone"_s, QString(), u"Phone", 1));
        append(layout.columns, NumberedColumns(u"EMailAddress"_s, QString(), u"E-mail:", 2));
        // Inner fields are listed by name only, with no caption, apart from the columns users see.
        layout.inner = {u"isAdmin"};
        // Every row is of this company.
        layout.shownAtFirst = [](const QString &field) { return field != u"CompanyName"_s; };
    } else if (grid == u"grdTask"_s) {
        layout.columns = taskColumns();
        // These names differ from those of the contact's task list, which has isStart and a
        // capitalised Color, so the two sets can't be swapped.
        layout.inner = {u"isTask", u"isAppointment", u"color", u"isFinish"};
    } else if (grid == u"grdSales"_s) {
        // The amount a user may not read is not in the list: Amount1 says "no access" for it.
        layout.columns = {{u"Name", u"Sale"},
                          {u"StartDate", u"Start date"},
                          {u"CloseByDate", u"Close date"},
                          {u"Probability", u"Probability"},
                          {u"Amount1", u"Amount", TColumnShow::Money},
                          {u"StateName", u"State"},
                          {u"ResponsibleName", u"Responsible person"}};
        // Amount stays here because Amount1 is the column to show. CanRead goes with it as a field
        // of the list, not something to read in a column.
        layout.inner = {u"Amount", u"CanRead", u"color", u"isFinish"};
    } else if (grid == u"grdInvoice"_s) {
        // Both sums use the Money kind, while the dates need no kind of their own. Type, currency
        // and state appear on the company's tab but not in the contact's invoice layout.
        layout.columns = {{u"InvoiceNumber", u"Invoice number"},
                          {u"InvoiceDate", u"Invoice date"},
                          {u"PaymentDate", u"Payment date"},
                          {u"Amount", u"Amount", TColumnShow::Money},
                          {u"PaymentAmount", u"Paid amount", TColumnShow::Money},
                          {u"InvoiceTypeName", u"Invoice type"},
                          {u"CurrencyName", u"Currency"},
                          {u"StateName", u"State"}};
        layout.inner = {u"color", u"isFinish"};
    } else if (grid == u"grdProducts"_s) {
        // These three say which product was invoiced and when. They must come first, as the shared
        // line columns are added behind them.
        layout.columns = {{u"ProductName", u"Product"},
                          {u"InvoiceNumber", u"Invoice number"},
                          {u"PaymentDate", u"Payment date"}};
        const std::vector<TListColumn> lines = InvoiceLineColumns();
        // Adds the 18 shared line columns after the three above, 21 in all. A column added to
        // InvoiceLineColumns therefore appears on this tab too.
        layout.columns.insert(layout.columns.end(), lines.begin(), lines.end());
        // No other layout here sets this. It makes the order of the vector count, so moving an
        // entry above or in InvoiceLineColumns changes what users see.
        layout.inListedOrder = true;
    } else if (grid == u"grdMarketingEvent"_s) {
        layout.columns = {{u"EventName", u"Campaign"}, {u"HasResponse", u"Response", TColumnShow::Flag}};
    } else if (grid == u"grdGroup"_s) {
        // The same columns as the contact's grdGroup, but with no shownAtFirst, so nothing here
        // limits the first view to the name.
        layout.columns = {{u"Name", u"GroupName"}, {u"IsPrivate", u"ePrivateGroup", TColumnShow::Flag}};
    } else if (grid == u"grdIndustry"_s) {
        layout.columns = {{u"IndustryName", u"eIndustry:"},
                          {u"ActivityTypeName", u"eActivityType:"},
                          {u"Description", u"Description:"}};
    }
    return layout;
}

TListLayout ContactListLayout()
{
    TListLayout layout;
    // Unlike the companies list, this one sets no shownAtFirst and leaves the choice of first
    // columns to the default of TListLayout.
    layout.columns = {{u"Name", u"ContactName"},
                      {u"Dear", u"eDear:"},
                      {u"Sex", u"eGender:"},
                      {u"Code", u"eCode:"},
                      {u"FullPositionName", u"eFullPosition:"},
                      {u"CompanyName", u"eCompany:"},
                      {u"DepartmentName", u"eDepartment:"},
                      {u"PositionName", u"ePosition:"},
                      {u"ContactTypeName", u"Contact type"},
                      {u"CountryName", u"eCountry:"},
                      {u"RegionName", u"eRegion:"},
                      {u"CityName", u"eCity:"},
                      {u"ManagerName", u"eResponsible:"},
                      {u"WEBAddress", u"www:"},
                      {u"PostCode", u"ePostIndex:"},
                      {u"Address", u"eAddress:"},
                      {u"isWorker", u"eEmployee/user", TColumnShow::Flag},
                      {u"CreateDate", u"Created"},
                      {u"EditDate", u"Modified"}};
    // Contacts have four phone fields where companies have three. This count and the next must
    // agree, or a number would be listed without its type.
    append(layout.columns, NumberedColumns(u"Phone"_s, QString(), u"Phone", 4));
    append(layout.columns, NumberedColumns(u"Phone"_s, u"Name"_s, u"Phone type", 4));
    // Contacts have EMailAddress1 and EMailAddress2, while the companies list has one unnumbered
    // EMailAddress. In all this makes 19 + 4 + 4 + 2 = 29 columns.
    append(layout.columns, NumberedColumns(u"EMailAddress"_s, QString(), u"E-mail:", 2));
    layout.inner = {u"IsAdmin", u"Passwd"};
    return layout;
}

TListLayout ContactTabLayout(const QString &grid)
{
    TListLayout layout;
    if (grid == u"grdTask"_s) {
        layout.columns = taskColumns();
        layout.inner = {u"isFinish", u"isStart", u"Color"};
    } else if (grid == u"grdSales"_s) {
        // The amount a user may not read is not in the list: Amount1 says "no access" for it.
        layout.columns = {{u"Name", u"Sale"},
                          {u"StartDate", u"Start date"},
                          {u"Amount1", u"Amount", TColumnShow::Money},
                          {u"CompanyName", u"Company"},
                          {u"SaleStateName", u"State"},
                          {u"ResponsibleName", u"Responsible person"}};
        // The contact's sales list spells these flags IsFinish and Color, where the company's has
        // isFinish and color. Each spelling belongs to its own list.
        layout.inner = {u"Amount", u"CanRead", u"IsFinish", u"Color"};
    } else if (grid == u"grdInvoice"_s) {
        // CompanyName is a column here, though the company's own invoice tab leaves it out.
        layout.columns = {{u"InvoiceNumber", u"Invoice number"},
                          {u"InvoiceDate", u"Invoice date"},
                          {u"PaymentDate", u"Payment date"},
                          {u"Amount", u"Amount", TColumnShow::Money},
                          {u"PaymentAmount", u"Paid amount", TColumnShow::Money},
                          {u"CompanyName", u"Company"}};
    } else if (grid == u"grdGroup"_s) {
        layout.columns = {{u"Name", u"GroupName"}, {u"IsPrivate", u"ePrivateGroup", TColumnShow::Flag}};
        // IsPrivate remains a column of the layout, but is not among those shown at first.
        layout.shownAtFirst = [](const QString &field) { return field == u"Name"_s; };
    }
    return layout;
}

std::vector<TListColumn> InvoiceLineColumns()
{
    // The order matters to grdProducts, which lists its columns in this sequence. Sums in the
    // line's currency have fields of their own, PriceInCurrency and AmountInCurrency, beside Price
    // and Amount, and CurrencyRate has its own display kind, Rate.
    return {{u"Units", u"Quantity"},
            {u"UnitName", u"Unit"},
            {u"CurrencyName", u"Currency"},
            {u"SerialNumber", u"Serial number"},
            {u"PriceInCurrency", u"PriceInCurrency", TColumnShow::Money},
            {u"CurrencyRate", u"Rate", TColumnShow::Rate},
            {u"Loaded", u"Loaded"},
            {u"Description", u"Description"},
            {u"LoadedDate", u"Loaded date"},
            {u"AmountInCurrency", u"AmountInCurrency", TColumnShow::Money},
            {u"Price", u"Price", TColumnShow::Money},
            {u"PriceWithTax", u"PriceWithTax", TColumnShow::Money},
            {u"TaxName", u"Tax"},
            {u"Amount", u"Amount", TColumnShow::Money},
            {u"TaxAmount", u"Tax amount", TColumnShow::Money},
            {u"AmountWithTax", u"Amount with tax", TColumnShow::Money},
            {u"DiscountPercent", u"DiscountPercent", TColumnShow::Money},
            {u"DiscountAmount", u"Discount amount", TColumnShow::Money}};
}
