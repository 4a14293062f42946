// The program's own icon: drawn from the installed SVG, shown by the about box.
#include "app/Aboutb.h"
#include "app/ProgramStart.h"

#include <QApplication>
#include <QImage>
#include <QLabel>
#include <gtest/gtest.h>

namespace {

TEST(ProgramIconTest, ProgramWindowIcon_DrawsTheDiagramIcon)
{
    const QIcon icon = ProgramWindowIcon();
    ASSERT_FALSE(icon.isNull()) << "the icon resource or Qt's SVG icon engine is missing";
    const QImage image = icon.pixmap(48, 48).toImage().convertToFormat(QImage::Format_ARGB32);
    ASSERT_EQ(image.size(), QSize(48, 48));
    // Its rounded corner is transparent, its inside opaque.
    EXPECT_EQ(qAlpha(image.pixel(0, 0)), 0);
    EXPECT_EQ(qAlpha(image.pixel(24, 24)), 255);
}

TEST(ProgramIconTest, AboutBox_ShowsTheProgramIcon)
{
    const QIcon previous = QApplication::windowIcon();
    QApplication::setWindowIcon(ProgramWindowIcon());
    TAboutBox box;
    box.FormCreate();
    const QImage shown = box.ProgramIcon->pixmap().toImage().convertToFormat(QImage::Format_ARGB32);
    const QImage expected = ProgramWindowIcon().pixmap(32, 32).toImage().convertToFormat(QImage::Format_ARGB32);
    EXPECT_EQ(shown, expected);
    QApplication::setWindowIcon(previous);
}

} // namespace
