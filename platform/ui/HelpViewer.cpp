/*
 * Shows an HTML help file in one shared window and opens it at a topic number attached to widgets.
 * SetHelpContext stores the number as a dynamic property, HelpContextOf searches for it up the
 * parent chain, and an application-wide event filter answers F1 by passing the number found to
 * ShowHelpContext. That call creates the window if needed, loads the file at the matching anchor,
 * and ties the window to an open modal dialog before showing it. The number 0 stands for no topic
 * throughout and leads to the contents.
 */
#include "platform/ui/HelpViewer.h"

#include "platform/ProgramFiles.h"

#include <QApplication>
#include <QCoreApplication>
#include <QFile>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QTextBrowser>
#include <QUrl>
#include <QVBoxLayout>
#include <QWindow>

namespace {

constexpr const char* HelpContextProperty = "helpContext";
// These names have to match the anchors in the help file; CurrentContext also uses the prefix to
// tell a topic from the contents.
constexpr const char* ContentsAnchor = "inhalt";
constexpr const char* ContextAnchorPrefix = "ctx";

QPointer<THelpViewer>& Viewer()
{
    // Becomes null by itself when closing deletes the window, so the next request builds a new
    // one.
    static QPointer<THelpViewer> viewer;
    return viewer;
}

THelpViewer& EnsureViewer()
{
    QPointer<THelpViewer>& viewer = Viewer();
    if (viewer.isNull()) {
        // A top-level window that deletes itself when closed; the program's
        // end closes it with the others.
        viewer = new THelpViewer;
        viewer->setAttribute(Qt::WA_DeleteOnClose);
        QObject::connect(qApp, &QCoreApplication::aboutToQuit, viewer.data(), &QWidget::close);
    }
    return *viewer;
}

// Gives 0 for a null object, such as the active action of a menu with nothing highlighted, and for
// a property that is unset or not a number.
int ContextOfProperty(const QObject* object)
{
    if (object == nullptr)
        return 0;
    bool ok = false;
    const int context = object->property(HelpContextProperty).toInt(&ok);
    return ok ? context : 0;
}

// F1 for the whole application: the control that receives the key decides
// the topic, a highlighted menu item before its menu.
class HelpKeyFilter final : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        const bool isPress = event->type() == QEvent::KeyPress;
        // Claiming the override keeps a menu shortcut on F1 from taking the key.
        if (!isPress && event->type() != QEvent::ShortcutOverride)
            return false;
        // Both event types let through above are delivered as QKeyEvent, which makes the cast
        // valid.
        const auto* key = static_cast<const QKeyEvent*>(event);
        if (key->key() != Qt::Key_F1 || key->modifiers() != Qt::NoModifier)
            return false;
        auto* widget = qobject_cast<QWidget*>(watched);
        if (widget == nullptr)
            return false; // the window hands the key on to its focus widget
        if (!isPress) {
            // Once the override is accepted, Qt sends F1 on as an ordinary key press, which
            // arrives here again and opens the help.
            event->accept();
            return true;
        }
        ShowHelpContext(ContextFor(widget));
        // Consuming the press stops it from travelling on to the parent widgets.
        return true;
    }

private:
    static int ContextFor(QWidget* widget)
    {
        if (const auto* menu = qobject_cast<const QMenu*>(widget)) {
            // An item without a number of its own falls through to the menu and its parents.
            if (const int context = ContextOfProperty(menu->activeAction()); context > 0)
                return context;
        }
        if (const int context = HelpContextOf(widget); context > 0)
            return context;
        // The last resort when the widget and its ancestors carry no number; without an active
        // window this gives 0.
        return HelpContextOf(QApplication::activeWindow());
    }
};

} // namespace

QString HelpFilePath()
{
    return QString::fromStdString(HelpFileFor(ExecutableDir()));
}

// Context 12 becomes ctx12, the form CurrentContext reads back.
QString HelpAnchor(int context)
{
    return QLatin1String(ContextAnchorPrefix) + QString::number(context);
}

THelpViewer::THelpViewer(QWidget* parent)
    : QWidget(parent, Qt::Window), browser(new QTextBrowser(this))
{
    setWindowTitle(QStringLiteral("Kalvox Hilfe"));
    browser->setOpenExternalLinks(true);

    auto* contents = new QPushButton(QStringLiteral("&Inhalt"), this);
    auto* back = new QPushButton(QStringLiteral("&Zurück"), this);
    auto* forward = new QPushButton(QStringLiteral("&Vor"), this);
    // Both stay disabled until the browser reports through the signals below that there is a page
    // to go to.
    back->setEnabled(false);
    forward->setEnabled(false);
    connect(contents, &QPushButton::clicked, this, [this] { ShowContext(0); });
    connect(back, &QPushButton::clicked, browser, &QTextBrowser::backward);
    connect(forward, &QPushButton::clicked, browser, &QTextBrowser::forward);
    connect(browser, &QTextBrowser::backwardAvailable, back, &QPushButton::setEnabled);
    connect(browser, &QTextBrowser::forwardAvailable, forward, &QPushButton::setEnabled);

    auto* buttons = new QHBoxLayout;
    buttons->addWidget(contents);
    buttons->addWidget(back);
    buttons->addWidget(forward);
    buttons->addStretch();
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(buttons);
    layout->addWidget(browser);
    resize(620, 560);
}

void THelpViewer::ShowContext(int context)
{
    const QString path = HelpFilePath();
    if (!QFile::exists(path)) {
        // Dropping the history keeps Back and Forward from offering pages of a file that is gone.
        // The path is escaped below because it is inserted into HTML, where & and similar
        // characters have a meaning.
        browser->clearHistory();
        browser->setHtml(QStringLiteral("<h2>Hilfe nicht verfügbar</h2>"
                                        "<p>Die Hilfedatei <b>%1</b> wurde nicht gefunden. "
                                        "Sie gehört in das Verzeichnis des Programms "
                                        "oder in sein Datenverzeichnis share/kalvox.</p>")
                             .arg(path.toHtmlEscaped()));
        return;
    }
    QUrl url = QUrl::fromLocalFile(path);
    // The topic travels as the URL's fragment, so the browser scrolls to that anchor after
    // loading.
    url.setFragment(context > 0 ? HelpAnchor(context) : QString::fromLatin1(ContentsAnchor));
    // Naming the type makes the browser read the file as HTML without judging by its extension.
    browser->setSource(url, QTextDocument::HtmlResource);
}

int THelpViewer::CurrentContext() const
{
    // Taken from the browser's current source, so it follows links and Back as well as
    // ShowContext. ctx12 gives 12; the contents anchor, or a prefix followed by something that is
    // no number, gives 0.
    const QString fragment = browser->source().fragment();
    if (!fragment.startsWith(QLatin1String(ContextAnchorPrefix)))
        return 0;
    bool ok = false;
    const int context = fragment.mid(static_cast<int>(qstrlen(ContextAnchorPrefix))).toInt(&ok);
    return ok ? context : 0;
}

THelpViewer* OpenHelpViewer()
{
    // Null while no viewer exists; unlike ShowHelpContext, this never creates one.
    return Viewer().data();
}

void ShowHelpContents()
{
    ShowHelpContext(0);
}

void ShowHelpContext(int context)
{
    THelpViewer& viewer = EnsureViewer();
    viewer.ShowContext(context);

    // A modal dialog blocks every window that is not its own; as its
    // transient child the viewer stays usable while the dialog asks.
    QWidget* modal = QApplication::activeModalWidget();
    // Leaves out the viewer itself and widgets inside it, since a window cannot be its own
    // transient parent.
    if (modal != nullptr && modal != &viewer && modal->window() != &viewer) {
        // windowHandle() can be null until the native window exists; asking for winId() creates
        // it.
        viewer.winId();
        modal->winId();
        QWindow* own = viewer.windowHandle();
        QWindow* owner = modal->windowHandle();
        // If the viewer already belongs to this dialog, it is not hidden and shown again.
        if (own != nullptr && owner != nullptr && own->transientParent() != owner) {
            // Blocking is decided when a window is shown.
            viewer.hide();
            own->setTransientParent(owner);
        }
    } else if (QWindow* own = viewer.windowHandle();
               own != nullptr && own->transientParent() != nullptr && !own->transientParent()->isVisible()) {
        // The dialog it belonged to is gone from the screen (dialogs are reused).
        own->setTransientParent(nullptr);
    }
    viewer.show();
    viewer.raise();
    // Also brings a viewer that was already open behind other windows to the front.
    viewer.activateWindow();
}

void SetHelpContext(QWidget* widget, int context)
{
    if (widget == nullptr)
        return;
    if (context > 0)
        widget->setProperty(HelpContextProperty, context);
    else
        widget->setProperty(HelpContextProperty, QVariant());
}

int HelpContextOf(const QWidget* widget)
{
    // The nearest number wins: a field without one in a dialog set to 12 yields 12.
    for (const QWidget* w = widget; w != nullptr; w = w->parentWidget()) {
        if (const int context = ContextOfProperty(w); context > 0)
            return context;
    }
    return 0;
}

void InstallHelpKeyHandler(QApplication& app)
{
    constexpr const char* FilterName = "kalvoxHelpKeyFilter";
    // The object name marks a filter installed earlier, so calling this again adds no second one.
    if (app.findChild<QObject*>(QLatin1String(FilterName), Qt::FindDirectChildrenOnly) != nullptr)
        return;
    // As a child of the application, the filter is deleted together with it.
    auto* filter = new HelpKeyFilter(&app);
    filter->setObjectName(QLatin1String(FilterName));
    app.installEventFilter(filter);
}
