// The report templates: a template that loads saves to bytes that load to the same template.
#include "FuzzDriver.h"
#include "ReportError.h"
#include "ReportTemplate.h"

#include <QGuiApplication>

using namespace morvane::report;
using morvane::fuzz::fail;

int main(int argc, char **argv)
{
    // The platform is chosen while QGuiApplication is constructed, so the variable must be set
    // before that. Offscreen needs no display; a value the caller has already set is kept.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    morvane::fuzz::Target target;
    target.name = QStringLiteral("report-template");
    target.dictionary = {"\"bands\":[",
                         "\"objects\":[",
                         "\"datasets\":[",
                         "\"kind\":",
                         "\"rect\":[",
                         "\"font\":",
                         "\"text\":",
                         "\"sql\":",
                         "\"name\":",
                         "\"page\":",
                         "\"margins\":[",
                         "{",
                         "}",
                         "[",
                         "]",
                         ",",
                         "null",
                         "true",
                         "\"title\"",
                         "\"masterData\"",
                         "\"memo\"",
                         "\"picture\"",
                         "\"line\"",
                         "0.5"};
    target.run = [](const QByteArray &input) {
        ReportTemplate report;
        try {
            // Both loads get the same name, so a difference found later cannot come from the name.
            report = loadTemplate(input, QStringLiteral("fuzz"));
        } catch (const ReportError &) {
            // A refusal is a normal end for a damaged input. Only ReportError counts as one;
            // another exception type leaves the target and is reported as a failure.
            return;
        }
        // Saving stands outside both try blocks, so a ReportError thrown here is a failure and is
        // not mistaken for a refusal.
        const QByteArray saved = saveTemplate(report);
        try {
            // The comparison uses the template's own operator== and not the bytes, so it covers
            // just what that operator looks at.
            if (!(loadTemplate(saved, QStringLiteral("fuzz")) == report))
                fail(QStringLiteral("the template changes when it is saved and loaded again"));
        } catch (const ReportError &failure) {
            fail(QStringLiteral("the engine's own template is refused: ") + failure.message());
        }
    };
    return morvane::fuzz::runFuzzer(argc, argv, target);
}
