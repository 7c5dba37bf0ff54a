/*
 * Keeps the container's lines in step with the telephony devices of the computer and remembers an
 * operator ID per phone number. Loading first restores the stored lines, then matches them to the
 * devices by index, creating lines that are lacking and deleting those whose device is gone. The
 * remembered contacts live in m_lastContacts, guarded by m_lastContactsLock, and have their own
 * ini section. Saving writes the lines first and that section second, to the same file.
 */
#include "LinesLib.h"

#include "CallCenterCommonRoutines.h"
#include "IniFile.h"
#include "LineLib.h"
#include "TapiLine.h"

#include <QFileInfo>

using namespace Qt::StringLiterals;
using morvane::ini::IniFile;
using namespace morvane::telephony;

namespace {
const QString lastContactsSection = u"LastContacts"_s;
}

TLines_Impl::TLines_Impl(CORBA::ORB_ptr orb, PortableServer::POA_ptr poa, TelephonySession *session)
    : TContainer_Impl(orb, poa), m_session(session)
{
    CallCenterLog(u"TLines_Impl.Create()"_s);
    SetObjectName("Lines");
}

TLines_Impl::~TLines_Impl()
{
    CallCenterLog(u"TLines_Impl.Destroy()"_s);
    // While this destructor runs, virtual calls still reach the overrides of this class, such as
    // DeleteItem; from the base destructor they no longer would.
    ClearItems();
}

void TLines_Impl::LoadTransferTimeout(const QString &settingsFile)
{
    int timeout = DefaultTransferTimeoutMs;
    try {
        if (!settingsFile.isEmpty() && QFileInfo::exists(settingsFile)) {
            const IniFile ini(settingsFile);
            timeout = ini.readInteger(u"Routing"_s, u"TransferTimeout"_s, DefaultTransferTimeoutMs);
        }
    } catch (...) {
        LogIgnoredFailure("TLines_Impl.LoadTransferTimeout");
    }
    // A value of 0 or one above MaxTransferTimeoutMs is logged as it was read and then replaced by
    // the default, so m_transferTimeout is set once, with the final value.
    if (timeout < 1 || timeout > MaxTransferTimeoutMs) {
        CallCenterLogError(
            u"TLines_Impl.LoadTransferTimeout : TransferTimeout=%1 is out of range, %2 taken : [%3]"_s
                .arg(timeout)
                .arg(DefaultTransferTimeoutMs)
                .arg(objectName()));
        timeout = DefaultTransferTimeoutMs;
    }
    m_transferTimeout = timeout;
}

TContainerItem_Impl *TLines_Impl::NewItem()
{
    return new TLine_Impl(orb(), poa(), m_session);
}

ContainerItem_ptr TLines_Impl::GetItemByDevicePhoneNumber(const char *number)
{
    return guarded(ContainerItem::_nil(), [&] {
        ContainerItem_var found;
        for (const ContainerItem_var &item : itemsSnapshot()) {
            Line_var line = Line::_narrow(item);
            if (CORBA::is_nil(line))
                continue;
            CORBA::String_var phone = line->GetDevicePhoneNumber();
            // The loop does not stop at a match, so with two lines of the same number the later
            // one is returned. The item is duplicated because found releases what it holds, while
            // the list keeps its own reference.
            if (std::strcmp(phone.in(), number) == 0)
                found = ContainerItem::_duplicate(item);
        }
        return found._retn();
    });
}

CORBA::Boolean TLines_Impl::GetIsOuterLinePhoneNumber(const char *number)
{
    return guarded(false, [&] {
        ContainerItem_var item = GetItemByDevicePhoneNumber(number);
        Line_var line = Line::_narrow(item);
        return !CORBA::is_nil(line) && line->GetIsOuter();
    });
}

Operator_ptr TLines_Impl::GetLastContact(const char *number)
{
    return guarded(Operator::_nil(), [&] {
        const QString key = FromCorba(number);
        QString value;
        {
            // The lock covers only the search. It is free again before GetOperators and
            // GetItemByID are called, so a slow call there does not block other users of the list.
            std::lock_guard guard(m_lastContactsLock);
            for (const auto &entry : std::as_const(m_lastContacts))
                if (entry.first == key)
                    value = entry.second;
        }
        bool ok = false;
        const int id = value.toInt(&ok);
        // An unknown number leaves value empty, which toInt rejects; a stored "-1" also means no
        // operator.
        if (!ok || id == -1)
            return Operator::_nil();
        Operators_var operators = GetOperators();
        if (CORBA::is_nil(operators))
            return Operator::_nil();
        ContainerItem_var item = operators->GetItemByID(id);
        return Operator::_narrow(item);
    });
}

Operator_ptr TLines_Impl::SetLastContact(const char *number, Operator_ptr op)
{
    guardedVoid([&] {
        if (CORBA::is_nil(op))
            return;
        const QString key = FromCorba(number);
        // A number Lines.ini cannot hold would make every later save of the lines fail.
        if (!IniFile::isStorableKey(key)) {
            CallCenterLogError(
                u"TLines_Impl.SetLastContact : the number \"%1\" cannot be stored : [%2]"_s.arg(
                    key, objectName()));
            return;
        }
        // The ID is fetched before the lock is taken, so no call to the operator object runs under
        // it.
        const QString id = QString::number(op->GetID());
        std::lock_guard guard(m_lastContactsLock);
        for (auto &entry : m_lastContacts) {
            // Replacing in place keeps one entry per number: after 5 and then 7 are set for the
            // same number, only "7" remains.
            if (entry.first == key) {
                entry.second = id;
                return;
            }
        }
        m_lastContacts.append({key, id});
    });
    return Operator::_nil();
}

CORBA::Boolean TLines_Impl::DeleteItem(ContainerItem_ptr item)
{
    return guarded(false, [&] {
        Line_var line = Line::_narrow(item);
        if (!CORBA::is_nil(line)) {
            // Line and operator refer to each other, so both ends are cleared before the line
            // leaves the container; otherwise the operator would keep a reference to a removed
            // line.
            Operator_var op = line->GetOperator();
            if (!CORBA::is_nil(op))
                op->SetLine(Line::_nil());
            line->SetOperator(Operator::_nil());
        }
        return static_cast<bool>(TContainer_Impl::DeleteItem(item));
    });
}

CORBA::Boolean TLines_Impl::LoadItemsFromIniFile(const char *fileName, const char *section)
{
    return guarded(false, [&] {
        const QString file = FromCorba(fileName);
        return checkPeerIniFile(file) && LoadLines(file, FromCorba(section));
    });
}

bool TLines_Impl::LoadLines(const QString &fileName, const QString &section)
{
    try {
        const DeviceList list = enumerateLineDevices(*m_session->provider(), 5);
        bool result = LoadItemsFromIni(fileName, section);
        // Without a usable device list the stored lines stay loaded but get no device here.
        // Returning now also keeps the clean-up below from deleting them: with an empty list every
        // ID would be out of range.
        if (list.error != 0) {
            reportError(tapiErrorText(list.error));
            return false;
        }
        Environment_var environment = GetEnvironment();
        for (const LineDevice &device : list.devices) {
            const QByteArray name = device.name.toUtf8();
            ContainerItem_var item = GetItemByID(device.index);
            if (CORBA::is_nil(item)) {
                item = CreateItem(false);
                if (CORBA::is_nil(item)) {
                    result = false;
                    continue;
                }
                item->SetEnvironment(environment);
                item->SetID(device.index);
                item->SetOrder(GetNextOrder());
                item->SetObjectName(name.constData());
                Line_var line = Line::_narrow(item);
                line->SetDeviceID(device.index);
                // AddItem stands first so that an earlier failure does not skip it.
                result = AddItem(item) && result;
            } else {
                item->SetEnvironment(environment);
                item->SetObjectName(name.constData());
                Line_var line = Line::_narrow(item);
                line->SetDeviceID(device.index);
            }
        }
        const auto items = itemsSnapshot();
        // Deletes lines whose ID has no device: with two devices, ID 2 goes and 0 and 1 stay. This
        // relies on device indexes running from 0 without gaps. The walk uses a copy of the list,
        // so deleting does not disturb it, and DeleteItem also unlinks the operator.
        for (auto it = items.rbegin(); it != items.rend(); ++it) {
            const CORBA::Long id = (*it)->GetID();
            if (id < 0 || id >= list.devices.size())
                DeleteItem(*it);
        }
        return result;
    } catch (...) {
        reportFailure();
    }
    return false;
}

bool TLines_Impl::LoadFromIni(const QString &fileName, const QString &section)
{
    bool result = TContainerItem_Impl::LoadFromIni(fileName, section);
    // LoadLines is the left operand, so the lines load even if the base class reported a failure.
    result = LoadLines(fileName, section) && result;
    if (!QFileInfo::exists(fileName))
        return result;
    try {
        const IniFile ini(fileName);
        QList<QPair<QString, QString>> entries;
        for (const QString &key : ini.keys(lastContactsSection)) {
            // A key that could not be written back (a carriage return in it) is no phone number.
            if (!IniFile::isStorableKey(key)) {
                CallCenterLogError(
                    u"TLines_Impl.LoadFromIniFile : [%1] \"%2\" is no number and is skipped : [%3]"_s.arg(
                        lastContactsSection, key, objectName()));
                continue;
            }
            entries.append({key, ini.readString(lastContactsSection, key, QString())});
        }
        // The new list is complete before it is swapped in, so an exception while reading leaves
        // the old contacts untouched.
        std::lock_guard guard(m_lastContactsLock);
        m_lastContacts = entries;
    } catch (...) {
        reportFailure();
        return false;
    }
    return result;
}

bool TLines_Impl::SaveToIni(const QString &fileName, const QString &section)
{
    const bool items = TContainer_Impl::SaveToIni(fileName, section);
    // Contacts are saved even when saving the lines failed; the result is true only if both
    // succeeded.
    return SaveLastContacts(fileName, lastContactsSection) && items;
}

bool TLines_Impl::SaveLastContacts(const QString &fileName, const QString &section)
{
    try {
        QList<QPair<QString, QString>> entries;
        {
            // Copying under the lock keeps file access outside it.
            std::lock_guard guard(m_lastContactsLock);
            entries = m_lastContacts;
        }
        IniFile ini(fileName);
        // Clearing the section first removes numbers that are no longer in the list.
        ini.eraseSection(section);
        for (const auto &entry : std::as_const(entries))
            ini.writeString(section, entry.first, entry.second);
        ini.save();
        return true;
    } catch (...) {
        reportFailure();
    }
    return false;
}
