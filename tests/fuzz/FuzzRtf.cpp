// The RTF reader: a refused text leaves the document as it was; a document read can be written
// and read back to the same text.
#include "FuzzDriver.h"
#include "RtfError.h"
#include "RtfReader.h"
#include "RtfWriter.h"

#include <QGuiApplication>
#include <QTextDocument>

using morvane::fuzz::fail;

int main(int argc, char **argv)
{
    // Set before QGuiApplication is constructed, since that is when the platform is chosen.
    // QTextDocument needs the application object for its fonts, though nothing is shown.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    morvane::fuzz::Target target;
    target.name = QStringLiteral("rtf");
    // Many tokens open a group without closing it, or close one never opened, so that unbalanced
    // nesting is tried often.
    target.dictionary = {"{\\rtf1",
                         "\\ansi",
                         "\\ansicpg1251",
                         "\\deff0",
                         "{\\fonttbl",
                         "{\\f0\\fnil ",
                         "{\\colortbl;",
                         "\\red255",
                         "\\green0",
                         "\\blue0;",
                         "\\par ",
                         "\\pard",
                         "\\b ",
                         "\\b0",
                         "\\i ",
                         "\\ul ",
                         "\\ulnone",
                         "\\fs24 ",
                         "\\f1 ",
                         "\\fcharset204",
                         "\\u1040?",
                         "\\u-3913?",
                         "\\'e0",
                         "\\cf1 ",
                         "\\highlight2 ",
                         "\\qc ",
                         "\\qr ",
                         "\\li720 ",
                         "\\ri360 ",
                         "\\fi-360 ",
                         "{\\*\\pn",
                         "\\pntext",
                         "\\cpg1252",
                         "\\uc1",
                         "\\uc0",
                         "{\\*\\generator x;}",
                         "}",
                         "{",
                         "\\\\",
                         "\\{",
                         "\\bin5 ",
                         "\\tab "};
    target.run = [](const QByteArray &input) {
        QTextDocument document;
        // The document starts with some text, because a reader that cleared it before refusing the
        // input could not be noticed on an empty one.
        document.setPlainText(QStringLiteral("kept"));
        // HTML carries the formatting as well as the text, so a refused input that only changed a
        // font or an alignment is found too.
        const QString before = document.toHtml();
        try {
            morvane::richtext::readRtf(input, document);
        } catch (const morvane::richtext::RtfError &) {
            if (document.toHtml() != before)
                fail(QStringLiteral("a refused text changed the document"));
            return;
        }
        // Writing is outside the try blocks: an RtfError from the writer is a failure, not a
        // refusal.
        const QByteArray written = morvane::richtext::writeRtf(document);
        QTextDocument again;
        try {
            morvane::richtext::readRtf(written, again);
        } catch (const morvane::richtext::RtfError &failure) {
            // fail() does not return, so the comparison below never sees a half-read document.
            fail(QStringLiteral("the writer's own text is refused: ") + failure.message());
        }
        // Only the plain text has to survive. Formatting lost or changed on the way through the
        // writer is not reported here.
        if (again.toPlainText() != document.toPlainText())
            fail(QStringLiteral("the text changes when it is written and read again"));
    };
    return morvane::fuzz::runFuzzer(argc, argv, target);
}
