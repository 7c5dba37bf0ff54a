#pragma once

// Shared settings (xr_SysInfo) and the reference tables of additional information: property
// types, interests, interest and loyalty types, user dictionaries and their values.

#include "DataSet.h"

#include <QObject>
#include <QString>
#include <QVariant>

class TdmConnection;
class TdmModify;

class TdmAddInfo : public QObject
{
    Q_OBJECT
public:
    TdmAddInfo(TdmConnection &connection, TdmModify &modify, QObject *parent = nullptr);

    // Reopens cdActualSysInfo with the settings whose code is LIKE the pattern ("%" for all).
    morvane::db::DataSet &OpenSysInfo(const QString &codePattern);
    // Reads every shared setting into SharedSettings (after login).
    void LoadSharedSettings();

    // Reopens the value list for a dictionary unless it already shows that one.
    void OpenCustomDictionaryValues(const QVariant &dictionaryId);
    QVariant CustomDictionaryShown() const { return m_dictionaryShown; }

    // Opens a list of this module on the program's connection (dictionary windows call it).
    void Open(morvane::db::DataSet &list);

    morvane::db::DataSet *cdSysInfo;       // settings editor list, with the text column Value
    morvane::db::DataSet *cdActualSysInfo; // settings as the program reads them
    morvane::db::DataSet *cdSysInfoGroup;
    morvane::db::DataSet *cdAddInfoType;
    morvane::db::DataSet *cdInterest;
    morvane::db::DataSet *cdInterestType;
    morvane::db::DataSet *cdLoyaltyType;
    morvane::db::DataSet *cdCustomDictionary;
    morvane::db::DataSet *cdCustomDictionaryValue;

private:
    TdmConnection &m_connection;
    TdmModify &m_modify;
    QVariant m_dictionaryShown;
};

extern TdmAddInfo *dmAddInfo;
