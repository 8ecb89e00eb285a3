// The standard dialogs a clerk meets speak Chinese: Qt's own translation is loaded with the
// program's. With TRQ05_PICTURES set to a folder, pictures of them are written there (the
// README's pictures in docs/ are made this way).

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QDialogButtonBox>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QLabel>
#include <QMessageBox>
#include <QPrintDialog>
#include <QPrinter>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

#include "ui/main_frame.h"

namespace {

// Gathers the captions of the widget's visible buttons at any depth among its children. Buttons
// without a caption are dropped, so a failed check prints only words a person could read.
QStringList button_texts(const QWidget& w) {
    QStringList out;
    for (const QAbstractButton* b : w.findChildren<QAbstractButton*>()) {
        if (b->isVisible() && !b->text().isEmpty()) out << b->text();
    }
    return out;
}

// Works like button_texts but for labels. Hidden labels are left out, so text the dialog holds but
// does not show cannot satisfy a check.
QStringList label_texts(const QWidget& w) {
    QStringList out;
    for (const QLabel* l : w.findChildren<QLabel*>()) {
        if (l->isVisible() && !l->text().isEmpty()) out << l->text();
    }
    return out;
}

// Does nothing and checks nothing when TRQ05_PICTURES is unset or empty, so ordinary runs need no
// writable folder. Otherwise the folder is made if needed, and a failed save is recorded as an
// expectation failure rather than stopping the case.
void picture(QWidget& w, const char* name) {
    const QByteArray dir = qgetenv("TRQ05_PICTURES");
    if (dir.isEmpty()) return;
    QDir().mkpath(QString::fromUtf8(dir));
    EXPECT_TRUE(w.grab().save(QDir(QString::fromUtf8(dir)).filePath(QString::fromLatin1(name))));
}

TEST(ChineseDialogs, AMessageBoxSaysOkInChineseAndShowsUnderscores) {
    QMessageBox box(QMessageBox::Warning, QStringLiteral("打开数据库"),
                    QStringLiteral("无法打开数据库 /home/clerk/demo_old.sqlite。"),
                    QMessageBox::Ok);
    // Plain text, so the message is shown character for character and is never taken as rich text.
    box.setTextFormat(Qt::PlainText);
    box.setInformativeText(
        QStringLiteral("这个数据库里没有职工信息（没有表 t_05_baseinfo_old）。"));
    box.show();
    // The checks below run only once the box is on screen, because the helpers skip hidden
    // children and would find nothing before it is shown.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&box));
    // The Ok button's caption comes from Qt's own translation. Without that translation loaded, it
    // would read the English default.
    EXPECT_EQ(box.button(QMessageBox::Ok)->text(), QStringLiteral("确定"));
    // Joining with '|' lets one contains() search every visible label, whichever of them holds the
    // informative text.
    EXPECT_TRUE(label_texts(box).join('|').contains(QStringLiteral("t_05_baseinfo_old")));
    picture(box, "dialog-message.png");
}

TEST(ChineseDialogs, TheFileDialogSpeaksChinese) {
    // A folder as a clerk's might look.
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    QDir(folder.path()).mkdir(QStringLiteral("月报"));
    for (const char* name :
         {"职工基本信息查询-2026-12-11.xlsx", "配偶基本信息查询-2026-12-10.csv"}) {
        QFile f(QDir(folder.path()).filePath(QString::fromUtf8(name)));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
    QFileDialog dialog(nullptr, QStringLiteral("另存为"), folder.path());
    // Qt's widget-based dialog rather than the platform's. Its buttons and labels are then
    // QWidgets that findChildren can reach, and Qt's translation decides their captions.
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setNameFilters(
        {QStringLiteral("Excel 工作簿 (*.xlsx)"), QStringLiteral("CSV 文件，UTF-8 编码 (*.csv)")});
    dialog.selectFile(QStringLiteral("职工基本信息查询-2026-12-12.xlsx"));
    dialog.resize(760, 460);
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    const QStringList buttons = button_texts(dialog);
    // Either caption passes, with or without the accelerator suffix, since the translation may
    // render the save button either way. On failure, every caption found is printed.
    EXPECT_TRUE(buttons.contains(QStringLiteral("保存(&S)")) ||
                buttons.contains(QStringLiteral("保存")))
        << buttons.join('|').toStdString();
    EXPECT_TRUE(buttons.contains(QStringLiteral("取消"))) << buttons.join('|').toStdString();
    const QString labels = label_texts(dialog).join('|');
    // Checking that the English label captions are absent catches an untranslated dialog even when
    // some Chinese words also appear.
    EXPECT_FALSE(labels.contains(QStringLiteral("Look in"))) << labels.toStdString();
    EXPECT_FALSE(labels.contains(QStringLiteral("File name"))) << labels.toStdString();
    picture(dialog, "dialog-file.png");
}

TEST(ChineseDialogs, ThePrintDialogSpeaksChinese) {
    QPrinter printer;
    // The printer is declared first so it lives at least as long as the dialog that works on it.
    QPrintDialog dialog(&printer);
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    const QStringList buttons = button_texts(dialog);
    EXPECT_TRUE(buttons.contains(QStringLiteral("打印")) ||
                buttons.contains(QStringLiteral("打印(&P)")))
        << buttons.join('|').toStdString();
    EXPECT_TRUE(buttons.contains(QStringLiteral("取消"))) << buttons.join('|').toStdString();
    picture(dialog, "dialog-print.png");
}

// How many dark pixels a label with this text draws in this font.
int ink_of(const QString& text, const QFont& font) {
    // Renders the text in a label at its natural size and counts pixels darker than mid-grey (gray
    // below 128 on the 0–255 scale). A glyph that is missing, or clipped away by the label's
    // height, leaves the count at 0.
    QLabel probe(text);
    probe.setFont(font);
    probe.adjustSize();
    const QImage image = probe.grab().toImage();
    int ink = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) ink += qGray(image.pixel(x, y)) < 128 ? 1 : 0;
    }
    return ink;
}

// An underscore in a message (t_05_baseinfo_old) or in the database's path in the status bar is
// drawn, not lost to the font.
TEST(ChineseDialogs, UnderscoresAreDrawnInMessagesAndTheStatusBar) {
    // The frame is shown first. The status label checked at the end is its child, and the box is
    // parented to it, so both are drawn with the fonts the desktop really uses.
    ui::MainFrame frame;
    frame.show();
    QMessageBox box(QMessageBox::Warning, QStringLiteral("打开数据库"), QStringLiteral("_"),
                    QMessageBox::Ok, &frame);
    box.show();
    QLabel* text = nullptr;
    // The label whose whole text is "_" is the box's main text. If several matched, the last one
    // would be kept.
    for (QLabel* l : box.findChildren<QLabel*>()) {
        if (l->text() == QStringLiteral("_")) text = l;
    }
    ASSERT_NE(text, nullptr);
    // Measured with that label's own font, the font the message box actually draws with.
    EXPECT_GT(ink_of(QStringLiteral("_"), text->font()), 0);
    // Looked up by object name, so a renamed status label fails the assertion instead of letting
    // the check pass unnoticed.
    auto* status = frame.findChild<QLabel*>(QStringLiteral("status_database"));
    ASSERT_NE(status, nullptr);
    EXPECT_GT(ink_of(QStringLiteral("_"), status->font()), 0);
}

}  // namespace
