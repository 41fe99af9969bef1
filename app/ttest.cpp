#include "app/ttest.h"

#include "about/rek.h"
#include "app/keyboard.h"
#include "app/messages.h"
#include "app/widgets.h"
#include "app/windowhints.h"
#include "catalogue/database.h"
#include "catalogue/failuretext.h"
#include "catalogue/query.h"
#include "catalogue/resultspool.h"
#include "catalogue/resultstable.h"
#include "catalogue/schema.h"
#include "catalogue/sittingstore.h"
#include "catalogue/statements.h"
#include "common/failure.h"
#include "options/optionsfile.h"
#include "results/resultsgrid.h"
#include "run/testrun.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QGroupBox>
#include <QLineEdit>
#include <QMenuBar>
#include <QPushButton>
#include <QScopeGuard>
#include <QSqlDriver>
#include <QThread>
#include <QTimer>
#include <QVBoxLayout>
#include <future>

namespace {

constexpr int clientWidth = 448;
constexpr int viewHeight = 262;
constexpr int statusHeight = 19;

template <typename Widget>
Widget *place(Widget *widget, const char *name, int left, int top, int width, int height)
{
    widget->setObjectName(QLatin1String(name));
    widget->setGeometry(left, top, width, height);
    return widget;
}

QLabel *fixedLabel(QWidget *parent, const char *name, const QString &text, int left, int top,
    int width, int height)
{
    return place(new QLabel(text, parent), name, left, top, width, height);
}

AutoLabel *autoLabel(QWidget *parent, const char *name, const QString &text, int left, int top)
{
    auto *l = new AutoLabel(parent);
    l->setObjectName(QLatin1String(name));
    l->move(left, top);
    l->setText(text);
    return l;
}

QPushButton *button(QWidget *parent, const char *name, const QString &text, int left, int top,
    int width, int height)
{
    return place(new QPushButton(text, parent), name, left, top, width, height);
}

QLineEdit *edit(QWidget *parent, const char *name, const QString &text, int left, int top,
    int width, int height, int maxLength = 32767)
{
    auto *e = place(new QLineEdit(text, parent), name, left, top, width, height);
    e->setMaxLength(maxLength);
    return e;
}

QComboBox *list(QWidget *parent, const char *name, int left, int top, int width, int height)
{
    auto *c = place(new QComboBox(parent), name, left, top, width, height);
    c->setEditable(true);
    c->setInsertPolicy(QComboBox::NoInsert);
    c->lineEdit()->setMaxLength(schema::maxNameLength);
    // A picked name longer than the field shows its beginning.
    QObject::connect(c, &QComboBox::currentIndexChanged, c, [c] { c->lineEdit()->home(false); });
    return c;
}

QCheckBox *checkBox(QWidget *parent, const char *name, const QString &text, int left, int top,
    int width, int height)
{
    return place(new QCheckBox(text, parent), name, left, top, width, height);
}

UpDown *upDown(
    QWidget *parent, const char *name, QLineEdit *associate, int maximum, int left, int top)
{
    return place(new UpDown(associate, 1, maximum, parent), name, left, top, 12, 21);
}

QGroupBox *view(QWidget *area, const char *name, const QString &caption)
{
    auto *box = new QGroupBox(caption, area);
    box->setObjectName(QLatin1String(name));
    box->hide();
    return box;
}

void chainTabOrder(std::initializer_list<QWidget *> widgets)
{
    QWidget *previous = nullptr;
    for (QWidget *w : widgets) {
        if (previous)
            QWidget::setTabOrder(previous, w);
        previous = w;
    }
}

// Where MS Sans Serif is missing, the face of the same metrics as Arial is the closest:
// the labels' texts then take no more room than the layout gives them.
QFont windowFont()
{
    QFont font;
    font.setFamilies({ QStringLiteral("MS Sans Serif"), QStringLiteral("Microsoft Sans Serif"),
        QStringLiteral("Arial"), QStringLiteral("Liberation Sans") });
    font.setStyleHint(QFont::SansSerif);
    font.setPixelSize(11);
    font.setBold(true);
    return font;
}

} // namespace

TTest::TTest(const QString &dataDir, QWidget *parent, Construction construction)
    : QMainWindow(parent)
    , m_session(new Session(dataDir, this))
{
    // Loading the engine and attaching the table files take about as long as building the
    // controls, so the two go on side by side. Loading the server's driver and its libraries,
    // connecting and the first round trips take longer and would hold the window back: a
    // window shown first begins them on the event loop's first turn, and its handlers answer
    // once they are done.
    const bool openLater
        = construction == Construction::ShownFirst && Database::namesServer(dataDir);
    if (!openLater)
        m_opening.emplace(opening(false));
    setObjectName(QStringLiteral("Test"));
    setWindowTitle(QStringLiteral("Тест"));
    setFont(windowFont());
    createViews();
    createMenu();
    createStatusBar();
    connectSession();
    if (construction == Construction::Whole)
        createHiddenViews();
    else
        QTimer::singleShot(0, this, [this, openLater] {
            if (openLater)
                m_opening.emplace(opening(true));
            createHiddenViews();
            if (isOpen())
                m_session->results().countAhead();
        });
    resize(clientWidth, menuBar()->sizeHint().height() + viewHeight + statusHeight);
    setMinimumSize(size());
    keepFixedBorder(this);
    move(186, 109);
    if (!openLater)
        startOnDatabase(m_opening->take());
}

std::function<std::unique_ptr<Database>()> TTest::opening(bool told)
{
    return [open = Session::openDatabase(m_session->dataDir()), told, this] {
        const auto tell = qScopeGuard([told, this] {
            if (told)
                QMetaObject::invokeMethod(this, &TTest::databaseOpened, Qt::QueuedConnection);
        });
        return open();
    };
}

void TTest::startOnDatabase(std::unique_ptr<Database> opened)
{
    openDatabase(std::move(opened));
    guard(&TTest::FormCreate);
    connectHandlersOnceReady();
}

void TTest::databaseOpened()
{
    try {
        startOnDatabase(m_opening->take());
    } catch (const Failure &failure) {
        emit openFailed(failure.kind() + QStringLiteral(": ") + failuretext::said(failure));
        return;
    }
    // A server that keeps no count of its results is counted beside the event loop, as files.
    m_session->results().countAhead();
    emit opened();
}

TTest::~TTest()
{
    // A window that goes before its database is open waits for the opening to end.
    if (m_opening)
        m_opening->wait();
}

void TTest::createViews()
{
    // The client area: the stacked views above the status bar.
    auto *client = new QWidget(this);
    auto *column = new QVBoxLayout(client);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    setCentralWidget(client);
    auto *area = new QWidget(client);
    column->addWidget(area, 1);
    area->setObjectName(QStringLiteral("views"));
    vid1 = view(area, "vid1", QStringLiteral("[Выберите тест]"));
    vid2 = view(area, "vid2", QStringLiteral("[Решайте тест]"));
    vid3 = view(area, "vid3", QStringLiteral("[Как вас зовут?]"));
    vid4 = view(area, "vid4", QStringLiteral("[Результаты]"));
    vid5 = view(area, "vid5", QStringLiteral("[Опции]"));
    vid3->show();
    area->setMinimumSize(clientWidth, viewHeight);
    area->resize(clientWidth, viewHeight);
    new KeepFilled(area, { vid1, vid2, vid3, vid4, vid5 });
    createNameView();
    createChoiceView();
}

void TTest::createHiddenViews()
{
    createTestView();
    createResultsView();
    createOptionsView();
    connectHandlersOnceReady();
}

// The handlers need both their controls and the database.
void TTest::connectHandlersOnceReady()
{
    if (m_handlersConnected || !isOpen() || !DBGrid1)
        return;
    connectHandlers();
    m_handlersConnected = true;
}

void TTest::createNameView()
{
    Label9 = autoLabel(vid3, "Label9", QStringLiteral("Фамилия"), 25, 16);
    snam = edit(vid3, "snam", QString(), 24, 32, 121, 21, schema::maxNameLength);
    Label7 = autoLabel(vid3, "Label7", QStringLiteral("Имя"), 26, 64);
    nam = edit(vid3, "nam", QString(), 24, 80, 121, 21, schema::maxNameLength);
    ok2 = button(vid3, "ok2", QStringLiteral("Готово"), 24, 112, 75, 25);
    Label9->setBuddy(snam);
    Label7->setBuddy(nam);
    chainTabOrder({ snam, nam, ok2 });
}

void TTest::createChoiceView()
{
    Label1 = autoLabel(vid1, "Label1", QStringLiteral("Предмет"), 16, 16);
    plist = list(vid1, "plist", 16, 32, 145, 21);
    choose1 = button(vid1, "choose1", QStringLiteral("Выбрать"), 184, 27, 75, 25);
    Label2 = autoLabel(vid1, "Label2", QStringLiteral("Тема"), 16, 61);
    tlist = list(vid1, "tlist", 16, 77, 145, 21);
    choose2 = button(vid1, "choose2", QStringLiteral("Выбрать"), 184, 74, 75, 25);
    Label3 = autoLabel(vid1, "Label3", QStringLiteral("Название"), 16, 109);
    nlist = list(vid1, "nlist", 16, 125, 145, 21);
    choose3 = button(vid1, "choose3", QStringLiteral("Выбрать"), 184, 122, 75, 25);
    ok = button(vid1, "ok", QStringLiteral("Готово"), 184, 165, 75, 28);
    cancel = button(vid1, "cancel", QStringLiteral("Отмена"), 84, 168, 75, 23);
    for (QWidget *w : std::initializer_list<QWidget *> { tlist, choose2, nlist, choose3, ok })
        w->setEnabled(false);
    Label1->setBuddy(plist);
    Label2->setBuddy(tlist);
    Label3->setBuddy(nlist);
    chainTabOrder({ plist, choose1, tlist, choose2, nlist, choose3, ok, cancel });
}

void TTest::createTestView()
{
    vopros = autoLabel(vid2, "vopros", QString(), 80, 27);
    Label4 = autoLabel(vid2, "Label4", QStringLiteral("1."), 16, 51);
    var1 = autoLabel(vid2, "var1", QString(), 40, 51);
    Label5 = autoLabel(vid2, "Label5", QStringLiteral("2."), 16, 83);
    var2 = autoLabel(vid2, "var2", QString(), 40, 83);
    Label6 = autoLabel(vid2, "Label6", QStringLiteral("3."), 16, 115);
    var3 = autoLabel(vid2, "var3", QString(), 40, 115);
    Label10 = autoLabel(vid2, "Label10", QStringLiteral("Выберите номер"), 252, 52);
    Label11 = autoLabel(vid2, "Label11", QStringLiteral("правильного ответа"), 244, 68);
    wrnum = edit(vid2, "wrnum", QStringLiteral("1"), 284, 84, 18, 21);
    UD = upDown(vid2, "UD", wrnum, 3, 302, 84);
    nextq = button(vid2, "nextq", QStringLiteral("следующий"), 261, 116, 75, 26);
    ok3 = button(vid2, "ok3", QStringLiteral("Готово"), 261, 146, 75, 26);
    ok3->setEnabled(false);
    Label8 = autoLabel(vid2, "Label8", QStringLiteral("Ваша оценка -"), 41, 153);
    Label8->hide();
    mark = fixedLabel(vid2, "mark", QString(), 129, 153, 38, 14);
    mark->hide();
    Label16 = autoLabel(vid2, "Label16", QStringLiteral("Предыдущий вопрос:"), 16, 216);
    Label15 = fixedLabel(vid2, "Label15", QString(), 16, 232, 137, 13);
    Label15->hide();
    Label17 = autoLabel(vid2, "Label17", QStringLiteral("На тест (мин):"), 232, 216);
    Label12 = autoLabel(vid2, "Label12", QStringLiteral("На тест"), 320, 216);
    Label18 = autoLabel(vid2, "Label18", QStringLiteral("На текущий вопрос (сек):"), 164, 232);
    Label13 = autoLabel(vid2, "Label13", QStringLiteral("На текущий вопрос"), 320, 232);
    // A question or an answer too long for its line wraps: the question onto two lines about
    // its own, between the view's caption and the first answer, the answers downwards (a long
    // one pushes the next down); neither reaches the window's edge or the answer field.
    vopros->wrapWithin(clientWidth - 8 - vopros->x(), AutoLabel::Grow::UpAndDown);
    for (AutoLabel *answer : { var1, var2, var3 })
        answer->wrapWithin(Label11->x() - 4 - answer->x(), AutoLabel::Grow::Down);
    outageNotice = fixedLabel(vid2, "outageNotice", QString(), 16, 178, 416, 34);
    outageNotice->setWordWrap(true);
    outageNotice->hide();
    // The two lines above the answer field are one phrase; a reader says it whole.
    Label10->setBuddy(wrnum);
    Label11->setBuddy(wrnum);
    wrnum->setAccessibleName(Label10->text() + QLatin1Char(' ') + Label11->text());
    chainTabOrder({ wrnum, nextq, ok3 });
}

void TTest::createResultsView()
{
    DBGrid1 = new ResultsGrid(vid4);
    DBGrid1->setObjectName(QStringLiteral("DBGrid1"));
    new KeepFilled(vid4, { DBGrid1 }, QMargins(2, 15, 2, 2));
    showResults();
}

void TTest::createOptionsView()
{
    Label14 = autoLabel(vid5, "Label14", QStringLiteral("Ограничение по времени"), 64, 24);
    chv = checkBox(vid5, "chv", QStringLiteral("На один ворос (сек)"), 24, 48, 145, 17);
    // The two number boxes take no typing (only their spinners, 1 to 999, change them), so
    // they need no length limit; one would cut a hand-edited "1500" from the file to "150",
    // which the next save would write back.
    timev = edit(vid5, "timev", QStringLiteral("1"), 40, 72, 105, 21);
    timev->setReadOnly(true);
    UpDown1 = upDown(vid5, "UpDown1", timev, 999, 145, 72);
    cht = checkBox(vid5, "cht", QStringLiteral("На весь тест (мин)"), 24, 120, 137, 17);
    timet = edit(vid5, "timet", QStringLiteral("1"), 40, 144, 105, 21);
    timet->setReadOnly(true);
    UpDown2 = upDown(vid5, "UpDown2", timet, 999, 145, 144);
    res = checkBox(vid5, "res", QStringLiteral("Результат ответа на вопрос"), 24, 200, 193, 17);
    save = button(vid5, "save", QStringLiteral("Сохранить изм."), 240, 88, 97, 25);
    otmena = button(vid5, "otmena", QStringLiteral("По умолчанию"), 240, 122, 97, 25);
    // Each number box is labelled by the check box above it, which no label can be.
    timev->setAccessibleName(chv->text());
    timet->setAccessibleName(cht->text());
    chainTabOrder({ chv, cht, timev, timet, res, save, otmena, UpDown1, UpDown2 });
}

void TTest::createMenu()
{
    N2 = menuBar()->addMenu(QStringLiteral("Тест"));
    N2->setObjectName(QStringLiteral("N2"));
    N2->menuAction()->setObjectName(QStringLiteral("N2"));
    N2->setFont(font());
    const auto item = [this](QMenu *menu, const char *name, const QString &caption) {
        QAction *action = menu ? menu->addAction(caption) : menuBar()->addAction(caption);
        action->setObjectName(QLatin1String(name));
        return action;
    };
    N3 = item(N2, "N3", QStringLiteral("Протестироваться"));
    N4 = item(N2, "N4", QStringLiteral("Результаты"));
    N6 = item(N2, "N6", QStringLiteral("Опции"));
    N5 = item(N2, "N5", QStringLiteral("Выход"));
    N1 = item(nullptr, "N1", QStringLiteral("О программе"));
    Merovan1 = item(nullptr, "Merovan1", QStringLiteral("-=Merovan=-"));
}

void TTest::createStatusBar()
{
    // The last panel's own width of 50 has no effect: it always reaches the right end.
    auto *bar = new StatusPanels(
        { QStringLiteral("Вопросов:"), QStringLiteral("Дано ответов:"),
            QStringLiteral("Из них правильных:"), QStringLiteral("Текущий вопрос - ") },
        { 75, 105, 135, 50 }, centralWidget());
    bar->setObjectName(QStringLiteral("StatusBar1"));
    bar->setAccessibleName(QStringLiteral("Строка состояния"));
    bar->setFixedHeight(statusHeight);
    centralWidget()->layout()->addWidget(bar);
    for (int i = 0; i < 4; ++i)
        panels[i] = bar->panel(i);
    savedNotice = new QLabel(QStringLiteral("Результат сохранён"), bar);
    savedNotice->setObjectName(QStringLiteral("savedNotice"));
    savedNotice->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    savedNotice->setAutoFillBackground(true);
    savedNotice->hide();
}

void TTest::connectHandlers()
{
    const auto onClick = [this](QPushButton *b, void (TTest::*handler)()) {
        connect(b, &QPushButton::clicked, this, [this, handler] { guard(handler); });
    };
    const auto onChoice = [this](QAction *a, void (TTest::*handler)()) {
        connect(a, &QAction::triggered, this, [this, handler] { guard(handler); });
    };
    onClick(ok2, &TTest::ok2Click);
    onClick(cancel, &TTest::cancelClick);
    onClick(ok3, &TTest::ok3Click);
    onClick(choose1, &TTest::choose1Click);
    onClick(choose2, &TTest::choose2Click);
    onClick(choose3, &TTest::choose3Click);
    onClick(ok, &TTest::okClick);
    onClick(nextq, &TTest::nextqClick);
    onClick(save, &TTest::saveClick);
    onClick(otmena, &TTest::otmenaClick);
    onChoice(N3, &TTest::N3Click);
    onChoice(N4, &TTest::N4Click);
    onChoice(N6, &TTest::N6Click);
    onChoice(N5, &TTest::N5Click);
    onChoice(N1, &TTest::N1Click);
    onChoice(Merovan1, &TTest::Merovan1Click);
    connectKeyboard(keyboardControls());
}

void TTest::openDatabase(std::unique_ptr<Database> opened)
{
    m_session->open(std::move(opened));
    connectRun();
    showResults();
}

// The grid and the table meet once both are made, whichever comes first.
void TTest::showResults()
{
    if (!DBGrid1 || !isOpen())
        return;
    DBGrid1->setModel(&m_session->results());
    DBGrid1->setCurrentRow(0);
}

void TTest::guard(void (TTest::*handler)())
{
    m_session->act([this, handler] { (this->*handler)(); },
        handler == &TTest::nextqClick ? Session::Step::Answer : Session::Step::Other);
}

void TTest::setPanel(int index, const QString &text)
{
    // Through the bar, which widens a panel whose text is longer than its place.
    qobject_cast<StatusPanels *>(panels[index]->parentWidget())->setText(index, text);
}

QString TTest::panel(int index) const
{
    return panels[index]->text();
}

KeyboardControls TTest::keyboardControls()
{
    return { this, &m_session->run(), vid1, vid2, vid3, vid4, vid5, snam, plist, tlist, nlist, ok2,
        cancel, choose1, choose2, choose3, ok, wrnum, nextq, ok3, DBGrid1, chv, N3, N4, N6,
        m_session->timer("time"), m_session->timer("time2") };
}
