// The main window in each of its languages (simplified Chinese, the source; English; traditional
// Chinese), built as main() builds it: the language installed first, Fusion and the window's font.
// Every caption fits its fixed rectangle, also the captions that features switch to later; under
// English nothing shown is Chinese; under simplified Chinese every text is today's source; and
// captions that code compares with the translated text read the same in every context.
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMap>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QStyleFactory>
#include <QStyleOptionButton>
#include <QStyleOptionComboBox>
#include <QTabBar>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTranslator>
#include <QtTest>
#include <memory>
#include <string>

#include "app/main_window.h"
#include "app/main_window_style.h"
#include "app/qt_translations.h"
#include "app/shell_features.h"
#include "comm/platform/port_map.h"
#include "link/identification.h"
#include "ops/text.h"
#include "support/manual_clock.h"
#include "support/scripted_prompter.h"

using dunel::ops::TextLanguage;
Q_DECLARE_METATYPE(TextLanguage)

namespace {

QString translated(const char* context, const char* source) {
    return QCoreApplication::translate(context, source);
}

// Chinese, Japanese and Korean script, and the full-width forms and CJK punctuation ("：", "（").
bool hasCjk(const QString& text) {
    for (const char32_t c : text.toUcs4()) {
        if ((c >= 0x2E80 && c <= 0x9FFF) || (c >= 0xAC00 && c <= 0xD7AF) ||
            (c >= 0xF900 && c <= 0xFAFF) || (c >= 0xFE30 && c <= 0xFE4F) ||
            (c >= 0xFF00 && c <= 0xFFEF) || c >= 0x20000)
            return true;
    }
    return false;
}

// Every text the window shows or offers, keyed by where it is: captions, field texts, combo
// items, tab titles, grid headers, tooltips, the window title and the file dialog's filter.
QMap<QString, QString> windowTexts(const TForm1& window) {
    QMap<QString, QString> out;
    out["windowTitle"] = window.windowTitle();
    out["fileFilter"] = window.firmwareFileFilter();
    for (QWidget* w : window.findChildren<QWidget*>()) {
        const QString name = w->objectName();
        if (name.isEmpty() || name.startsWith("qt_")) continue;
        if (!w->toolTip().isEmpty()) out[name + "/toolTip"] = w->toolTip();
        if (auto* g = qobject_cast<QGroupBox*>(w)) out[name] = g->title();
        if (auto* l = qobject_cast<QLabel*>(w)) out[name] = l->text();
        if (auto* b = qobject_cast<QAbstractButton*>(w)) out[name] = b->text();
        if (auto* e = qobject_cast<QLineEdit*>(w)) {
            out[name] = e->text();
            if (!e->placeholderText().isEmpty()) out[name + "/placeholder"] = e->placeholderText();
        }
        if (auto* m = qobject_cast<QPlainTextEdit*>(w)) out[name] = m->toPlainText();
        if (auto* c = qobject_cast<QComboBox*>(w)) {
            out[name] = c->currentText();
            for (int i = 0; i < c->count(); ++i)
                out[name + "/item" + QString::number(i)] = c->itemText(i);
        }
        if (auto* t = qobject_cast<QTabWidget*>(w)) {
            for (int i = 0; i < t->count(); ++i)
                out[name + "/tab" + QString::number(i)] = t->tabText(i);
        }
        if (auto* grid = qobject_cast<StringGrid*>(w)) {
            for (int r = 0; r < grid->gridRows(); ++r)
                for (int c = 0; c < grid->gridCols(); ++c)
                    out[QString("%1/cell%2,%3").arg(name).arg(c).arg(r)] = grid->cell(c, r);
        }
    }
    return out;
}

int advance(const QWidget* w, const QString& text) {
    return w->fontMetrics().horizontalAdvance(text);
}

// Why `text` does not fit `w` as its caption; empty when it fits.
QString misfit(QWidget* w, const QString& text) {
    const QFontMetrics fm = w->fontMetrics();
    const int width = fm.horizontalAdvance(text);
    auto fail = [&](int room) {
        return QString("%1: \"%2\" is %3 px, room %4 px")
            .arg(w->objectName(), text)
            .arg(width)
            .arg(room);
    };
    if (auto* b = qobject_cast<QPushButton*>(w)) {
        // Inside the bevel, with 2 px on each side.
        QStyleOptionButton opt;
        opt.initFrom(b);
        opt.text = text;
        const QRect contents = b->style()->subElementRect(QStyle::SE_PushButtonContents, &opt, b);
        const int room = std::min(contents.width() - 4, b->width() - 8);
        if (width > room) return fail(room);
        if (fm.height() + 4 > b->height()) return fail(-1);
    } else if (qobject_cast<QCheckBox*>(w) || qobject_cast<QRadioButton*>(w)) {
        // Right of the indicator.
        QStyleOptionButton opt;
        opt.initFrom(w);
        opt.text = text;
        const QStyle::SubElement element = qobject_cast<QCheckBox*>(w)
                                               ? QStyle::SE_CheckBoxContents
                                               : QStyle::SE_RadioButtonContents;
        const QRect contents = w->style()->subElementRect(element, &opt, w);
        if (width > contents.width()) return fail(contents.width());
        if (fm.height() > w->height()) return fail(-1);
    } else if (auto* l = qobject_cast<QLabel*>(w)) {
        if (l->wordWrap()) return {};
        const QString first = text.split('\n').first();
        const int firstWidth = fm.horizontalAdvance(first);
        if (firstWidth > l->contentsRect().width())
            return fail(l->contentsRect().width()) + " (first line)";
        if (fm.height() > l->contentsRect().height()) return fail(-1);
    } else if (auto* g = qobject_cast<QGroupBox*>(w)) {
        // The title starts 8 px in and keeps clear of the frame's right end.
        if (width + 16 > g->width()) return fail(g->width() - 16);
    } else if (auto* e = qobject_cast<QLineEdit*>(w)) {
        if (width + 8 > e->width()) return fail(e->width() - 8);
    } else if (auto* c = qobject_cast<QComboBox*>(w)) {
        // Within the edit field, left of the drop-down arrow; a list combo box draws its label
        // 1 px inside the field.
        QStyleOptionComboBox opt;
        opt.initFrom(c);
        opt.editable = c->isEditable();
        opt.frame = true;
        const QRect field =
            c->style()->subControlRect(QStyle::CC_ComboBox, &opt, QStyle::SC_ComboBoxEditField, c);
        if (width > field.width() - 2) return fail(field.width() - 2);
    }
    return {};
}

// Captions that features put on a control later: object name, the feature's context, source.
struct Alternate {
    const char* name;
    const char* context;
    const char* source;
};
const Alternate kAlternates[] = {
    {"Button1", "ConnectionFeature", "关闭串口"},
    {"Button24", "DiagnosticsFeature", "停止测试GPRS信号强度"},
    {"Button26", "DiagnosticsFeature", "继续显示"},
};

// Captions the window sets and features compare with their own translation of the same text
// (the open button, the signal test and the monitor's pause).
struct ComparedCaption {
    const char* source;
    QStringList contexts;
};
const ComparedCaption kComparedCaptions[] = {
    {"打开串口", {"ConnectionFeature"}},
    {"测试GPRS信号强度", {"DiagnosticsFeature"}},
    {"暂停显示", {"DiagnosticsFeature"}},
};

}  // namespace

class MainWindowLanguageTest : public QObject {
    Q_OBJECT

private:
    ScriptedPrompter prompter_;
    ManualClock clock_;
    QTemporaryDir noPorts_;
    // The window's texts with no translation installed at all: the source.
    QMap<QString, QString> sourceTexts_;

    // The window with its features, as main() shows it.
    std::unique_ptr<TForm1> shownWindow() {
        auto window = std::make_unique<TForm1>(prompter_, clock_);
        dunel::app::installShellFeatures(*window);
        window->show();  // the notebook lays out its tab bar
        if (!QTest::qWaitForWindowExposed(window.get())) return nullptr;
        return window;
    }

    static void addLanguages() {
        QTest::addColumn<TextLanguage>("language");
        QTest::newRow("zh_CN") << TextLanguage::SimplifiedChinese;
        QTest::newRow("en") << TextLanguage::English;
        QTest::newRow("zh_TW") << TextLanguage::TraditionalChinese;
    }

private slots:
    void initTestCase() {
        QApplication::setApplicationName("Dunel Desk");
        QApplication::setStyle(QStyleFactory::create("Fusion"));
        QApplication::setFont(style::windowFont());
        const std::string empty = noPorts_.path().toStdString();
        KestrinComm32::platform::PortMap::setDefaultRoots(
            {empty + "/ports", empty + "/sys", "/dev"});
        TForm1 window(prompter_, clock_);
        sourceTexts_ = windowTexts(window);
        QVERIFY(sourceTexts_.size() > 100);
    }

    void cleanupTestCase() { dunel::app::installLanguage(*qApp, TextLanguage::SimplifiedChinese); }

    void captionsFit_data() { addLanguages(); }
    void captionsFit() {
        QFETCH(TextLanguage, language);
        QVERIFY(dunel::app::installLanguage(*qApp, language));
        QApplication::setFont(style::windowFont());
        const auto window = shownWindow();
        QVERIFY(window);
        const TForm1::Widgets& w = window->widgets();
        // Traditional glyph forms for traditional Chinese; the measured face else.
        QCOMPARE(
            QFontInfo(window->font()).family(),
            QString(language == TextLanguage::TraditionalChinese ? style::kTraditionalFontFamily
                                                                 : style::kFontFamily));
        QCOMPARE(window->font().pixelSize(), style::kFontPixelSize);

        QStringList misfits;
        auto check = [&misfits](QWidget* control, const QString& text) {
            const QString why = misfit(control, text);
            if (!why.isEmpty()) misfits << why;
        };
        for (QWidget* control : window->findChildren<QWidget*>()) {
            const QString name = control->objectName();
            if (control->isHidden() || name.isEmpty() || name.startsWith("qt_")) continue;
            if (auto* g = qobject_cast<QGroupBox*>(control)) check(g, g->title());
            if (auto* l = qobject_cast<QLabel*>(control)) check(l, l->text());
            if (auto* b = qobject_cast<QAbstractButton*>(control)) check(b, b->text());
            if (auto* e = qobject_cast<QLineEdit*>(control)) check(e, e->text());
            if (auto* c = qobject_cast<QComboBox*>(control)) {
                check(c, c->currentText());
                for (int i = 0; i < c->count(); ++i) check(c, c->itemText(i));
            }
        }
        for (const Alternate& a : kAlternates)
            check(window->findChild<QWidget*>(a.name), translated(a.context, a.source));

        // The identification labels with the longest values they show, under the window's
        // caption and under the one the identification writes when it clears them.
        const QList<std::tuple<QLabel*, std::string_view, QString>> identity = {
            {w.modelLabel, dunel::link::kCaptionModel, "DunelS"},
            {w.hostFirmwareLabel, dunel::link::kCaptionHostFirmware, "2.55      CS"},
            {w.machineNumberLabel, dunel::link::kCaptionMachineNumber, "WWWWWWW"},
            {w.moduleTypeLabel, dunel::link::kCaptionModuleType, "XW-200"},
            {w.moduleFirmwareLabel, dunel::link::kCaptionModuleFirmware, "2.55"},
            {w.moduleHardwareLabel, dunel::link::kCaptionModuleHardware, "2.55"},
            {w.gprsModuleLabel, dunel::link::kCaptionGprsModule, "DTL800C"}};
        for (const auto& [label, linkCaption, value] : identity) {
            const std::string source(linkCaption);
            check(label, label->text() + value);
            check(label, QString::fromUtf8(dunel::ops::trText("link", source.c_str())) + value);
        }

        // Grid headers within their columns (the corner within the fixed column).
        for (StringGrid* grid : {w.fileGrid, w.channelGrid}) {
            for (int c = 0; c < grid->gridCols(); ++c) {
                const QString header = grid->cell(c, 0);
                if (advance(grid, header) + 4 > grid->colWidth(c))
                    misfits << QString("%1 header %2: \"%3\"")
                                   .arg(grid->objectName())
                                   .arg(c)
                                   .arg(header);
            }
        }

        // Tab titles at their natural width (the bar's size hint), all within the notebook: the
        // bar squeezes or elides them only when they do not.
        QTabBar* tabs = w.notebook->tabBar();
        if (tabs->x() + tabs->sizeHint().width() > w.notebook->width())
            misfits << QString("tabs need %1 px").arg(tabs->x() + tabs->sizeHint().width());

        QVERIFY2(misfits.isEmpty(), qPrintable(misfits.join("\n")));
    }

    // Nothing Chinese under English: captions, fields, items, headers, tooltips, the title and
    // the file dialog's filter.
    void englishHasNoChinese() {
        QVERIFY(dunel::app::installLanguage(*qApp, TextLanguage::English));
        TForm1 window(prompter_, clock_);
        QStringList chinese;
        const QMap<QString, QString> texts = windowTexts(window);
        for (auto it = texts.cbegin(); it != texts.cend(); ++it) {
            if (hasCjk(it.value())) chinese << it.key() + ": " + it.value();
        }
        QVERIFY2(chinese.isEmpty(), qPrintable(chinese.join("\n")));
    }

    // Under simplified Chinese every text is the source, byte for byte; under the others every
    // Chinese source text has a finished translation, and everything else is left as it is.
    void sourceAndTranslations_data() { addLanguages(); }
    void sourceAndTranslations() {
        QFETCH(TextLanguage, language);
        QVERIFY(dunel::app::installLanguage(*qApp, language));
        TForm1 window(prompter_, clock_);
        const QMap<QString, QString> texts = windowTexts(window);
        QCOMPARE(texts.keys(), sourceTexts_.keys());
        if (language == TextLanguage::SimplifiedChinese) {
            for (auto it = texts.cbegin(); it != texts.cend(); ++it)
                QCOMPARE(it.value().toUtf8(), sourceTexts_[it.key()].toUtf8());
            return;
        }
        QTranslator translator;
        QVERIFY(translator.load(
            language == TextLanguage::English ? "dunel_desk_en" : "dunel_desk_zh_TW", ":/i18n"));
        for (auto it = sourceTexts_.cbegin(); it != sourceTexts_.cend(); ++it) {
            const QByteArray source = it.value().toUtf8();
            const QString translated = translator.translate("MainWindow", source.constData());
            if (hasCjk(it.value())) {
                QVERIFY2(!translated.isEmpty(), qPrintable(it.key() + ": " + it.value()));
                QCOMPARE(texts[it.key()], translated);
            } else if (it.key() != "windowTitle") {
                QCOMPARE(texts[it.key()], it.value());
            }
        }
    }

    // A caption the window sets and a feature compares with its own translation of the same
    // source must read the same in both contexts, or the comparison fails in that language.
    // The identification's captions likewise, or a label changes its wording when cleared.
    void sharedCaptionsAgree_data() { addLanguages(); }
    void sharedCaptionsAgree() {
        QFETCH(TextLanguage, language);
        QVERIFY(dunel::app::installLanguage(*qApp, language));
        for (const ComparedCaption& c : kComparedCaptions) {
            const QString window = translated("MainWindow", c.source);
            for (const QString& context : c.contexts) {
                const QByteArray ctx = context.toUtf8();
                const QString feature = translated(ctx.constData(), c.source);
                // A context without a translation of its own shows the source.
                if (feature == QString::fromUtf8(c.source)) continue;
                QVERIFY2(feature == window,
                         qPrintable(QString("%1 \"%2\": \"%3\", MainWindow: \"%4\"")
                                        .arg(context, c.source, feature, window)));
            }
        }
        for (std::string_view caption :
             {dunel::link::kCaptionModel, dunel::link::kCaptionHostFirmware,
              dunel::link::kCaptionMachineNumber, dunel::link::kCaptionModuleType,
              dunel::link::kCaptionModuleHardware, dunel::link::kCaptionGprsModule}) {
            const std::string source(caption);
            const QString shown = QString::fromUtf8(dunel::ops::trText("link", source.c_str()));
            if (shown == QString::fromStdString(source)) continue;
            // A trailing space before the value is the identification's own.
            const QString window = translated("MainWindow", source.c_str());
            QVERIFY2(shown.trimmed() == window.trimmed(),
                     qPrintable(QString("link \"%1\": \"%2\", MainWindow: \"%3\"")
                                    .arg(QString::fromStdString(source), shown, window)));
        }
    }
};

QTEST_MAIN(MainWindowLanguageTest)
#include "main_window_language_test.moc"
