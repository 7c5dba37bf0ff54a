#pragma once

// The call-centre client (the processor, its ORB and the call tabs and windows) lives in a library
// of its own beside the program, so that the program loads the ORB and the call-centre binding
// only when the client is switched on or its options are shown. The library resolves the rest of
// the program (main window, data modules, sections) from the program itself; the program reaches
// the library only through this interface.

#include <QString>
#include <QtGlobal>

#include <functional>

inline constexpr char kCallCentreLibraryName[] = "libMorvaneCallCentre.so";
inline constexpr char kCallCentreFactoryName[] = "MorvaneCreateCallCentreClient";
// Raised whenever this header changes in a way a library built before would misread.
inline constexpr int kCallCentreInterfaceVersion = 1;

// What the client needs of the program beyond the program's own globals.
struct TCallCentreClientHost
{
    QString SettingsFile;
    // Presses the status button matching the operator status.
    std::function<void(int status)> UpdateStatusButtons;
};

// The one client of the program, as the commands of the main window and the sections use it.
class ICallCentreClient
{
public:
    virtual bool IsConnected() = 0;
    // Connected, or says why not.
    virtual bool CheckConnected() = 0;
    // -1 while not connected.
    virtual int OperatorStatus() = 0;
    virtual void SetOperatorStatus(int status) = 0;
    // The main window's commands: the dial tab for the current section, a typed incoming call,
    // the operators window, the options dialog on a page.
    virtual void Dial() = 0;
    virtual void RegisterIncomingCall() = 0;
    virtual void SelectOperator() = 0;
    virtual void ShowOptions(int pageIndex) = 0;
    // The sections' dial links. subjectKind: 1 a worker, 2 a contact, 3 a company.
    virtual void DialFromSection(int subjectKind, qint64 subjectId) = 0;
    virtual void OpenDialFrame(int callId, int subjectKind, qint64 subjectId, const QString &number,
                               qint64 taskId) = 0;
    // Disconnects and frees the processor; the client can be made anew afterwards.
    virtual void Free() = 0;

protected:
    virtual ~ICallCentreClient() = default;
};

// The library's one export: the client, or null when the version is not the library's.
using TCreateCallCentreClient = ICallCentreClient *(*)(int version, const TCallCentreClientHost *host);
