// The call-centre server's configuration files as its objects read them: Settings.ini (the
// connection and the routing), Rules.ini (routing and translation rules) and Lines.ini. What
// loads is saved, and saving what that save loads gives the same file again.
#include "Database_Impl.h"
#include "FuzzDriver.h"
#include "LinesLib.h"
#include "Rules_Impl.h"
#include "SimulatedProvider.h"
#include "TapiLine.h"
#include "TestOrb.h"
#include "TranslateRules_Impl.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <functional>
#include <memory>

using morvane::fuzz::fail;
using namespace morvane::telephony;

namespace {

// A short write counts as a failure as well as a file that cannot be opened. Opening for writing
// empties an existing file, and the destructor closes it, so the bytes are on hand for a loader
// once this returns.
void write(const QString &name, const QByteArray &bytes)
{
    QFile file(name);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
        fail(QStringLiteral("cannot write ") + name);
}

// A file that cannot be opened reads as empty, the same as a file with nothing in it. Comparing
// two files therefore means something only after both saves have reported success.
QByteArray read(const QString &name)
{
    QFile file(name);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// One file and the objects that keep their sections in it.
struct Kind
{
    // The name appears in failure messages and also ends the names of the working files, as in
    // given-Rules.ini.
    QString file;
    std::function<bool(const QString &)> load;
    std::function<bool(const QString &)> save;
};

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    // Every object level writes the file back and syncs it: in memory that costs nothing.
    const bool memory = QFileInfo(QStringLiteral("/dev/shm")).isWritable();
    // QTemporaryDir cannot be copied, so the choice between the two folders is held by pointer.
    // The folder and what is in it are removed when main() returns.
    const auto made = memory
                          ? std::make_unique<QTemporaryDir>(QStringLiteral("/dev/shm/fuzz-server-ini-XXXXXX"))
                          : std::make_unique<QTemporaryDir>();
    const QTemporaryDir &folder = *made;
    if (!folder.isValid())
        return 3;
    morvane::testbed::TestOrb orb;
    // The provider is declared before the session that points to it, so it is destroyed after it.
    SimulatedProvider provider({{QStringLiteral("Reception"), {QStringLiteral("101")}},
                                {QStringLiteral("Sales"), {QStringLiteral("102")}}});
    TelephonySession session(&provider);
    if (session.open() != 0)
        return 3;
    auto *database = new TDatabase_Impl(orb.orb(), orb.rootPoa());
    auto *rules = new TRules_Impl(orb.orb(), orb.rootPoa());
    auto *translateRules = new TTranslateRules_Impl(orb.orb(), orb.rootPoa());
    auto *lines = new TLines_Impl(orb.orb(), orb.rootPoa(), &session);
    // The servants are counted by reference. Once activated they are held by the object adapter,
    // and the reference from new is given up, so the plain pointers used below are good only until
    // the ORB is shut down.
    for (PortableServer::Servant servant :
         {static_cast<PortableServer::Servant>(database), static_cast<PortableServer::Servant>(rules),
          static_cast<PortableServer::Servant>(translateRules),
          static_cast<PortableServer::Servant>(lines)}) {
        CORBA::Object_var activated = orb.activate(servant);
        servant->_remove_ref();
    }
    // The position in this list is what the first byte of an input selects, so a new order would
    // send the existing corpus files to other readers. The functions refer to local variables of
    // main() and must not outlive it.
    const std::vector<Kind> kinds = {
        {QStringLiteral("Settings.ini"),
         [&](const QString &file) {
             // The timeout is read from the same file, but only the connection decides whether the
             // file counts as loaded.
             lines->LoadTransferTimeout(file);
             return database->LoadFromIni(file, QStringLiteral("Connection"));
         },
         [&](const QString &file) { return database->SaveToIni(file, QStringLiteral("Connection")); }},
        {QStringLiteral("Rules.ini"),
         [&](const QString &file) {
             // The first result is kept and tested last, so both loads run. Joined directly with
             // &&, a failure of the routing rules would skip the translation rules and leave those
             // of an earlier input in place.
             const bool routing = rules->LoadFromIni(file, QStringLiteral("Rules"));
             return translateRules->LoadFromIni(file, QStringLiteral("TranslateRules")) && routing;
         },
         [&](const QString &file) {
             // Here stopping at the first failure does no harm, since a false result ends the run
             // with fail().
             return rules->SaveToIni(file, QStringLiteral("Rules")) &&
                    translateRules->SaveToIni(file, QStringLiteral("TranslateRules"));
         }},
        {QStringLiteral("Lines.ini"),
         [&](const QString &file) { return lines->LoadFromIni(file, QStringLiteral("Lines")); },
         [&](const QString &file) { return lines->SaveToIni(file, QStringLiteral("Lines")); }},
    };
    morvane::fuzz::Target target;
    target.name = QStringLiteral("server-ini");
    target.dictionary = {"[Connection]",
                         "[Routing]",
                         "[Rules]",
                         "[Rules_Items]",
                         "[Rules_0]",
                         "[Rules_0_Items]",
                         "[Rules_0_0]",
                         "[TranslateRules]",
                         "[TranslateRules_Items]",
                         "[TranslateRules_0]",
                         "[Lines]",
                         "[Lines_Items]",
                         "[Lines_0]",
                         "[LastContacts]",
                         "Count=",
                         "ItemID=",
                         "ID=",
                         "Order=",
                         "Name=",
                         "Enabled=",
                         "ActionType=",
                         "PhoneNumber=",
                         "GroupID=",
                         "OldMask=",
                         "NewMask=",
                         "RuleID=",
                         "IsOuter=",
                         "CallsDistributionType=",
                         "SystemPhoneNumber=",
                         "TransferTimeout=",
                         "ConnectionString=",
                         "\r\n",
                         "\n",
                         "\r",
                         "=",
                         ";"};
    // Every item saves itself by writing the whole file back, so thousands of items take minutes:
    // a matter of speed, not of reading, and left out here.
    static const QRegularExpression manyItems(QStringLiteral("Count\\s*=\\s*\\+?0*[1-9]\\d{2,}"),
                                              QRegularExpression::CaseInsensitiveOption);
    // The first byte picks the file; the rest is its text.
    target.run = [&](const QByteArray &input) {
        // An empty input has no first byte to pick a file with. The pattern matches counts from
        // 100 up: "Count=99" is run, "count = +0100" is left out. Latin-1 turns each byte into one
        // character, so odd bytes cannot upset the match.
        if (input.isEmpty() || manyItems.match(QString::fromLatin1(input)).hasMatch())
            return;
        // The cast keeps bytes from 0x80 up from becoming negative where char is signed. With
        // three kinds, the character '1' (49) gives 49 % 3 = 1, Rules.ini, and 0xFF gives 255 % 3
        // = 0, Settings.ini.
        const Kind &kind = kinds[static_cast<unsigned char>(input[0]) % kinds.size()];
        const QDir dir(folder.path());
        // The objects live on between inputs, but their files do not: each save below must start
        // without a file, or sections from an earlier input could remain in it.
        for (const QString &name : dir.entryList(QDir::Files))
            QFile::remove(dir.filePath(name));
        const QString given = dir.filePath(QStringLiteral("given-") + kind.file);
        const QString first = dir.filePath(QStringLiteral("first-") + kind.file);
        const QString second = dir.filePath(QStringLiteral("second-") + kind.file);
        write(given, input.mid(1));
        if (!kind.load(given))
            return;
        if (!kind.save(first))
            fail(QStringLiteral("what loaded from ") + kind.file + QStringLiteral(" cannot be saved"));
        if (!kind.load(first))
            fail(QStringLiteral("the server's own ") + kind.file + QStringLiteral(" does not load"));
        if (!kind.save(second))
            fail(QStringLiteral("the second save of ") + kind.file + QStringLiteral(" failed"));
        // The given file is not part of the comparison, since a damaged one may be loaded and then
        // saved in a tidier form. What matters is that the form stays the same from the first save
        // on.
        if (read(first) != read(second))
            fail(kind.file + QStringLiteral(" changes when it is saved, loaded and saved again"));
    };
    const int result = morvane::fuzz::runFuzzer(argc, argv, target);
    // The items are dropped while the ORB still runs and the servants are still held; after the
    // shutdown these pointers must not be used. The result is kept aside so that this happens
    // before returning.
    lines->ClearItems();
    rules->ClearItems();
    translateRules->ClearItems();
    orb.shutdown();
    return result;
}
