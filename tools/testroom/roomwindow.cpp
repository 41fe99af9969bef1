#include "testroom/roomwindow.h"

#include "app/messages.h"
#include "catalogue/failuretext.h"
#include "catalogue/gradingserver.h"
#include "common/failure.h"
#include "room/room.h"
#include "testroom/elidedlabel.h"
#include "testroom/roomexport.h"
#include "testroom/roomoptionsdialog.h"
#include "testroom/roomproxy.h"
#include "testroom/testpanel.h"

#include <QCloseEvent>
#include <QComboBox>
#include <QDateEdit>
#include <QFileDialog>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QSaveFile>
#include <QScreen>
#include <QScrollBar>
#include <QSettings>
#include <QSpinBox>
#include <QSplitter>
#include <QStandardPaths>
#include <QStatusBar>
#include <QTableView>
#include <QVBoxLayout>

namespace {

const QString sizeKey = QStringLiteral("window/size");
const QString maximizedKey = QStringLiteral("window/maximized");
const QString splitterKey = QStringLiteral("window/splitter");
// The log below the table and the picture (the picture was above the log before).
const QString logSplitKey = QStringLiteral("window/log");
constexpr int pictureDelayMs = 200;
// The first size where the screen has room for it, and what the window's frame may take of
// the screen; the first split.
constexpr QSize preferredSize(1360, 760);
constexpr QSize frameAllowance(16, 48);
constexpr int pictureWidth = 320;
constexpr int logHeight = 150;
constexpr int filterLetters = 20;
constexpr int testColumnMinimum = 60;

// Only the column that the table is sorted by makes room for the sort arrow: the others are as
// narrow as their texts.
class SortedHeader : public QHeaderView
{
public:
    explicit SortedHeader(QWidget *parent)
        : QHeaderView(Qt::Horizontal, parent)
    {
        // As the table's own header is.
        setSectionsClickable(true);
        setHighlightSections(true);
        connect(this, &QHeaderView::sortIndicatorChanged, this, [this] { resizeSections(); });
    }

protected:
    QSize sectionSizeFromContents(int logicalIndex) const override
    {
        QSize size = QHeaderView::sectionSizeFromContents(logicalIndex);
        if (isSortIndicatorShown() && logicalIndex != sortIndicatorSection())
            size.rwidth() -= size.height() + style()->pixelMetric(QStyle::PM_HeaderMargin);
        return size;
    }
};

QLabel *labelFor(const QString &text, QWidget *buddy)
{
    auto *label = new QLabel(text);
    label->setBuddy(buddy);
    return label;
}

} // namespace

RoomWindow::RoomWindow(Room &room, QWidget *parent)
    : QMainWindow(parent)
    , m_room(room)
{
    setWindowTitle(QStringLiteral("Консоль учителя"));
    auto *central = new QWidget(this);
    auto *layout = new QVBoxLayout(central);
    layout->addWidget(createActions());
    layout->addWidget(createRoomActions());
    createTable();
    createPicture();
    createLog();
    // The table keeps what the window gains or loses; the picture and the log keep theirs.
    splitter = new QSplitter(Qt::Horizontal);
    splitter->addWidget(table);
    splitter->addWidget(pictureBox);
    splitter->setStretchFactor(0, 1);
    splitter->setStretchFactor(1, 0);
    splitter->setChildrenCollapsible(false);
    logSplit = new QSplitter(Qt::Vertical, central);
    logSplit->addWidget(splitter);
    logSplit->addWidget(logBox);
    logSplit->setStretchFactor(0, 1);
    logSplit->setStretchFactor(1, 0);
    logSplit->setChildrenCollapsible(false);
    layout->addWidget(logSplit, 1);
    setCentralWidget(central);
    createStatusBar();
    connectRoom();
    restoreLayout();
    table->setFocus();
}

QWidget *RoomWindow::createActions()
{
    auto *bar = new QWidget(this);
    dayEdit = new QDateEdit(m_room.day(), bar);
    dayEdit->setCalendarPopup(true);
    dayEdit->setDisplayFormat(QStringLiteral("dd.MM.yyyy"));
    testFilter = new QComboBox(bar);
    // A long test title widens its list, not the window.
    testFilter->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    testFilter->setMinimumContentsLength(filterLetters);
    testFilter->addItem(QStringLiteral("Все тесты"), 0);
    minutes = new QSpinBox(bar);
    minutes->setRange(1, 240);
    minutes->setValue(10);
    minutes->setSuffix(QStringLiteral(" мин."));
    minutes->setAccessibleName(QStringLiteral("Сколько минут добавить"));
    extraButton = new QPushButton(QStringLiteral("&Добавить время"), bar);
    finishButton = new QPushButton(QStringLiteral("&Завершить прерванный"), bar);
    exportButton = new QPushButton(QStringLiteral("&Выгрузить CSV…"), bar);

    auto *row = new QHBoxLayout(bar);
    row->setContentsMargins(0, 0, 0, 0);
    row->addWidget(labelFor(QStringLiteral("Д&ень:"), dayEdit));
    row->addWidget(dayEdit);
    row->addWidget(labelFor(QStringLiteral("&Тест:"), testFilter));
    row->addWidget(testFilter, 1);
    row->addWidget(labelFor(QStringLiteral("&Минут:"), minutes));
    row->addWidget(minutes);
    row->addWidget(extraButton);
    row->addWidget(finishButton);
    row->addWidget(exportButton);
    return bar;
}

// On files, and on a server that does not grade, the room keeps no seats and no options: the
// bar is hidden.
QWidget *RoomWindow::createRoomActions()
{
    roomBar = new QWidget(this);
    roomBar->setObjectName(QStringLiteral("roomBar"));
    attemptButton = new QPushButton(QStringLiteral("Разрешить ещё &попытку"), roomBar);
    attemptButton->setObjectName(QStringLiteral("anotherAttempt"));
    moveButton = new QPushButton(QStringLiteral("Перенести на &другой компьютер"), roomBar);
    moveButton->setObjectName(QStringLiteral("move"));
    seatMenu = new QMenu(moveButton);
    seatMenu->setObjectName(QStringLiteral("seats"));
    optionsText = new ElidedLabel(roomBar);
    optionsText->setObjectName(QStringLiteral("options"));
    optionsButton = new QPushButton(QStringLiteral("Правила &класса…"), roomBar);
    optionsButton->setObjectName(QStringLiteral("changeOptions"));

    auto *row = new QHBoxLayout(roomBar);
    row->setContentsMargins(0, 0, 0, 0);
    row->addWidget(attemptButton);
    row->addWidget(moveButton);
    row->addWidget(optionsText, 1);
    row->addWidget(optionsButton);
    roomBar->setVisible(m_room.gradingRoom());
    return roomBar;
}

void RoomWindow::createTable()
{
    shown = new RoomProxy(this);
    shown->setSourceModel(&m_room.sittings());
    table = new QTableView(this);
    // Before the sorting is switched on, which sets the header up for it.
    auto *header = new SortedHeader(table);
    table->setHorizontalHeader(header);
    table->setObjectName(QStringLiteral("room"));
    table->setAccessibleName(QStringLiteral("Сеансы дня"));
    table->setModel(shown);
    table->setSortingEnabled(true);
    table->sortByColumn(RoomModel::Started, Qt::AscendingOrder);
    table->setSelectionBehavior(QAbstractItemView::SelectRows);
    table->setSelectionMode(QAbstractItemView::SingleSelection);
    table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table->setTabKeyNavigation(false);
    table->verticalHeader()->hide();
    table->setWordWrap(false);
    // One line a row, every column as wide as its texts but the test's, which takes what is
    // left (its title is whole in the filter and above the picture).
    header->setSectionResizeMode(QHeaderView::ResizeToContents);
    header->setSectionResizeMode(RoomModel::Test, QHeaderView::Stretch);
    header->setMinimumSectionSize(testColumnMinimum);
    header->setStretchLastSection(false);
    connect(header, &QHeaderView::sectionResized, this, &RoomWindow::keepColumnsInView);
}

// The splitter and the window never make the table narrower than its columns need: the
// picture beside it gives way first.
void RoomWindow::keepColumnsInView()
{
    const QHeaderView *header = table->horizontalHeader();
    int needed = 0;
    for (int column = 0; column < header->count(); ++column)
        needed += column == RoomModel::Test ? header->minimumSectionSize()
                                            : header->sectionSize(column);
    table->setMinimumWidth(
        needed + 2 * table->frameWidth() + table->verticalScrollBar()->sizeHint().width());
}

void RoomWindow::createPicture()
{
    pictureBox = new QGroupBox(QStringLiteral("Картина теста"), this);
    auto *pictureLayout = new QVBoxLayout(pictureBox);
    panel = new TestPanel(pictureBox);
    pictureLayout->addWidget(panel);
}

void RoomWindow::createLog()
{
    logBox = new QGroupBox(QStringLiteral("Журнал действий"), this);
    auto *logLayout = new QVBoxLayout(logBox);
    logView = new QTableView(logBox);
    logView->setAccessibleName(QStringLiteral("Журнал действий"));
    logView->setModel(&m_room.log());
    logView->setEditTriggers(QAbstractItemView::NoEditTriggers);
    logView->setSelectionBehavior(QAbstractItemView::SelectRows);
    logView->setTabKeyNavigation(false);
    logView->setWordWrap(false);
    logView->verticalHeader()->hide();
    // The short columns as wide as their texts, the details in the rest of the width.
    QHeaderView *header = logView->horizontalHeader();
    header->setSectionResizeMode(QHeaderView::ResizeToContents);
    header->setStretchLastSection(true);
    logLayout->addWidget(logView);
}

void RoomWindow::createStatusBar()
{
    summary = new QLabel(this);
    connection = new QLabel(this);
    statusBar()->addWidget(summary, 1);
    statusBar()->addPermanentWidget(connection);
    showSummary();
}

void RoomWindow::connectRoom()
{
    RoomModel &model = m_room.sittings();
    connect(&model, &RoomModel::summaryChanged, this, &RoomWindow::showSummary);
    connect(&model, &RoomModel::testsChanged, this, &RoomWindow::showTests);
    connect(&model, &RoomModel::modelReset, this, [this] {
        showTests();
        showPicture();
    });
    connect(&model, &RoomModel::sittingChanged, this, [this](const QString &, qint32 testid) {
        if (testid == pictureTest() && !m_pictureLater.isActive())
            m_pictureLater.start();
    });
    m_pictureLater.setSingleShot(true);
    m_pictureLater.setInterval(pictureDelayMs);
    connect(&m_pictureLater, &QTimer::timeout, this, &RoomWindow::showPicture);
    connect(table->selectionModel(), &QItemSelectionModel::currentRowChanged, this, [this] {
        showActions();
        showPicture();
    });
    connect(shown, &QAbstractItemModel::dataChanged, this, &RoomWindow::showActions);
    connect(shown, &QAbstractItemModel::rowsInserted, this, &RoomWindow::showActions);
    connect(shown, &QAbstractItemModel::modelReset, this, &RoomWindow::showActions);
    connect(&m_room, &Room::connectionChanged, this, [this](bool up, const QString &text) {
        if (up) {
            connection->clear();
            connection->setToolTip({});
            // Read afresh with the day: testdb options may have changed them meanwhile.
            if (m_room.gradingRoom())
                showOptions();
            return;
        }
        // The line stays short beside the counts; what went wrong and what to do, in
        // Russian, with the engine's own words below it, is the line's tooltip.
        connection->setText(m_room.retryingText());
        connection->setToolTip(failuretext::saidOfEngine(text.trimmed()));
    });
    connect(dayEdit, &QDateEdit::dateChanged, this,
        [this](const QDate &day) { guarded([&] { m_room.setDay(day); }); });
    connect(testFilter, &QComboBox::currentIndexChanged, this, [this] {
        shown->setTest(testFilter->currentData().toInt());
        showPicture();
    });
    connect(extraButton, &QPushButton::clicked, this,
        [this] { guarded([&] { m_room.grantExtraTime(currentSitting(), minutes->value()); }); });
    connect(finishButton, &QPushButton::clicked, this, &RoomWindow::finishClick);
    connect(exportButton, &QPushButton::clicked, this, &RoomWindow::exportClick);
    connect(attemptButton, &QPushButton::clicked, this,
        [this] { guarded([&] { m_room.allowAnotherAttempt(currentSitting()); }); });
    connect(moveButton, &QPushButton::clicked, this, &RoomWindow::moveClick);
    connect(optionsButton, &QPushButton::clicked, this, &RoomWindow::optionsClick);
    if (m_room.gradingRoom())
        showOptions();
    showTests();
    showActions();
    showPicture();
}

template <typename Fn> void RoomWindow::guarded(Fn fn)
{
    try {
        fn();
    } catch (const Failure &failure) {
        messages::error(this, failuretext::said(failure));
    }
}

QString RoomWindow::currentSitting() const
{
    const QModelIndex current = table->currentIndex();
    return current.isValid() ? current.data(RoomModel::UuidRole).toString() : QString();
}

void RoomWindow::showSummary()
{
    const RoomSummary s = m_room.sittings().summary();
    summary->setText(QStringLiteral("Идут: %1   Прерваны: %2   Завершены: %3   Брошены: %4")
                         .arg(s.running)
                         .arg(s.interrupted)
                         .arg(s.finished)
                         .arg(s.abandoned));
}

void RoomWindow::showTests()
{
    const qint32 chosen = testFilter->currentData().toInt();
    const QSignalBlocker quiet(testFilter);
    testFilter->clear();
    testFilter->addItem(QStringLiteral("Все тесты"), 0);
    for (const RoomTest &test : m_room.sittings().tests())
        testFilter->addItem(test.title, test.testid);
    const int again = testFilter->findData(chosen);
    testFilter->setCurrentIndex(again < 0 ? 0 : again);
    if (again < 0)
        shown->setTest(0);
}

void RoomWindow::showActions()
{
    const QModelIndex current = table->currentIndex();
    const auto state = current.isValid()
        ? std::optional(SittingState(current.data(RoomModel::StateRole).toInt()))
        : std::nullopt;
    extraButton->setEnabled(state == SittingState::Running || state == SittingState::Interrupted);
    finishButton->setEnabled(state == SittingState::Interrupted);
    attemptButton->setEnabled(state.has_value());
    moveButton->setEnabled(state == SittingState::Interrupted);
}

void RoomWindow::showOptions()
{
    guarded([&] { optionsText->setWhole(roomoptions::describe(m_room.options())); });
}

// The dialog does not block the window: the room goes on showing while the teacher edits.
void RoomWindow::optionsClick()
{
    roomoptions::Options kept;
    bool read = false;
    guarded([&] {
        kept = m_room.options();
        read = true;
    });
    if (!read)
        return;
    optionsDialog = new RoomOptionsDialog(kept, this);
    optionsDialog->setAttribute(Qt::WA_DeleteOnClose);
    connect(optionsDialog, &QDialog::accepted, this, [this, kept] {
        const roomoptions::Options chosen = optionsDialog->options();
        if (chosen != kept)
            guarded([&] { m_room.setOptions(chosen); });
        showOptions();
    });
    connect(optionsDialog, &QObject::destroyed, this, [this] { optionsDialog = nullptr; });
    optionsDialog->open();
}

// The seats are read when the menu opens, so that a PC added since the start is there.
void RoomWindow::moveClick()
{
    const QString uuid = currentSitting();
    seatMenu->clear();
    const auto addSeat = [&](const QString &text, const QString &seat) {
        connect(seatMenu->addAction(text), &QAction::triggered, this,
            [this, uuid, seat] { guarded([&] { m_room.move(uuid, seat); }); });
    };
    addSeat(QStringLiteral("На любой компьютер"), QString::fromLatin1(grading::anySeat));
    guarded([&] {
        for (const QString &seat : m_room.seats())
            addSeat(QStringLiteral("На %1").arg(m_room.sittings().seatName(seat)), seat);
    });
    seatMenu->popup(moveButton->mapToGlobal(QPoint(0, moveButton->height())));
}

qint32 RoomWindow::pictureTest() const
{
    const QModelIndex current = table->currentIndex();
    if (current.isValid())
        return current.data(RoomModel::TestRole).toInt();
    return shown->test();
}

void RoomWindow::showPicture()
{
    const qint32 testid = pictureTest();
    QString title;
    for (const RoomTest &test : m_room.sittings().tests())
        if (test.testid == testid)
            title = test.title;
    guarded([&] { panel->show(title, title.isEmpty() ? TestPicture {} : m_room.picture(testid)); });
}

// A finish cannot be undone: the teacher says it twice.
void RoomWindow::finishClick()
{
    const QString uuid = currentSitting();
    const RoomSitting *s = m_room.sittings().find(uuid);
    if (!s)
        return;
    const QString question
        = QStringLiteral("Завершить тест: %1 %2, %3? Оценка будет выставлена по данным "
                         "ответам (%4 из %5), вопросы без ответа засчитываются неверными.")
              .arg(s->surname, s->firstname, s->testname)
              .arg(s->answers.size())
              .arg(s->questions);
    if (!messages::ask(this, question, QStringLiteral("Завершить"), QStringLiteral("Отмена")))
        return;
    guarded([&] { m_room.finish(uuid); });
}

void RoomWindow::exportClick()
{
    const QString suggested = QStringLiteral("room-%1.csv").arg(m_room.day().toString(Qt::ISODate));
    const QString path = QFileDialog::getSaveFileName(this, QStringLiteral("Выгрузить таблицу"),
        suggested, QStringLiteral("CSV (*.csv)"), nullptr, QFileDialog::DontUseNativeDialog);
    if (path.isEmpty())
        return;
    guarded([&] { exportTo(path); });
}

void RoomWindow::exportTo(const QString &path)
{
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(roomCsv(*shown)) < 0 || !file.commit())
        throw FileError(QStringLiteral("%1: %2").arg(path, file.errorString()));
    m_room.noteExport(path, shown->rowCount());
}

QString RoomWindow::settingsFile()
{
    return QStandardPaths::writableLocation(QStandardPaths::AppConfigLocation)
        + QStringLiteral("/testroom.ini");
}

void RoomWindow::restoreLayout()
{
    const QSettings settings(settingsFile(), QSettings::IniFormat);
    // The size alone, never more than the screen holds: where the window goes is the window
    // manager's to say.
    const QSize fits = screen()->availableGeometry().size() - frameAllowance;
    resize(settings.value(sizeKey, preferredSize).toSize().boundedTo(fits));
    if (settings.value(maximizedKey).toBool())
        setWindowState(Qt::WindowMaximized);
    if (!splitter->restoreState(settings.value(splitterKey).toByteArray()))
        splitter->setSizes({ width() - pictureWidth, pictureWidth });
    if (!logSplit->restoreState(settings.value(logSplitKey).toByteArray()))
        logSplit->setSizes({ height() - logHeight, logHeight });
}

void RoomWindow::saveLayout() const
{
    QSettings settings(settingsFile(), QSettings::IniFormat);
    settings.setValue(maximizedKey, isMaximized());
    if (!isMaximized())
        settings.setValue(sizeKey, size());
    settings.setValue(splitterKey, splitter->saveState());
    settings.setValue(logSplitKey, logSplit->saveState());
}

void RoomWindow::closeEvent(QCloseEvent *event)
{
    saveLayout();
    event->accept();
}
