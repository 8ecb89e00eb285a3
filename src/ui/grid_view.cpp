/*
 * Shows a host data grid as a Qt table. GridModel subscribes to the grid as an observer and maps
 * Qt sections to the definition's 1-based column numbers. It turns the grid's row ranges into Qt's
 * insert, remove, change and reset signals, and reads each cell from the engine only when Qt asks
 * for it. GridTable sends clicks and keys to the host's user actions instead of Qt's own
 * selection. TotalsLine paints the summary texts under the rows. GridView builds the frame, sizes
 * rows, captions and columns from the definition through the scale, keeps dragged widths in
 * QSettings, and shows the grid's sort on the header.
 */
#include "ui/grid_view.h"

#include <algorithm>

#include <QHeaderView>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QSettings>
#include <QStyledItemDelegate>
#include <QVBoxLayout>

#include "host/grid/grid.h"
#include "ui/colours.h"
#include "ui/fonts.h"

namespace ui {

namespace {

QString qs(const std::string& s) {
    return QString::fromStdString(s);
}

// A field without a background of its own shows the band's.
bool see_through(long code) {
    return code == host::colour_code::transparent;
}

// to_qcolor returns an optional; a code it cannot turn into a colour falls back to the given one.
QColor colour(long code, const QColor& otherwise) {
    return to_qcolor(host::Colour{code}).value_or(otherwise);
}

}  // namespace

// Subscribes before reading the definition, so grid notifications reach property_changed,
// rows_changed and destroyed. take_definition then fills the columns and the row count.
GridModel::GridModel(host::DataGrid& grid, QObject* parent)
    : QAbstractTableModel(parent), m_grid{&grid} {
    m_subscription = grid.subscribe(*this);
    take_definition();
}

GridModel::~GridModel() = default;

// Clears first, so a grid without a data object reports zero rows and columns. m_rows is what the
// views have been told; rows_changed later moves it only by the counts it announces.
void GridModel::take_definition() {
    m_columns.clear();
    m_rows = 0;
    if (m_grid == nullptr || !m_grid->has_dataobject()) return;
    m_columns = m_grid->engine().screen_columns();
    m_rows = static_cast<int>(m_grid->rowcount());
}

int GridModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : m_rows;
}

int GridModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(m_columns.size());
}

// Any section out of range, including -1, gives 0, which data and headerData treat as no column.
int GridModel::column_of(int section) const {
    if (section < 0 || section >= static_cast<int>(m_columns.size())) return 0;
    return m_columns[static_cast<std::size_t>(section)];
}

// A linear search over the screen order; a column the definition has but the screen does not show
// gives -1.
int GridModel::section_of(int column) const {
    const auto it = std::find(m_columns.begin(), m_columns.end(), column);
    return it == m_columns.end() ? -1 : static_cast<int>(it - m_columns.begin());
}

// Qt rows are 0-based and grid rows 1-based, so Qt row 0 is grid row 1. The engine's own count is
// checked too, so a row beyond what the engine holds draws nothing.
QVariant GridModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || m_grid == nullptr || index.row() >= m_rows) return {};
    const int column = column_of(index.column());
    if (column == 0) return {};
    const long row = index.row() + 1;
    const host::grid::Grid& e = m_grid->engine();
    if (row > e.rowcount()) return {};
    // The grid's current row and its selected rows both draw in the palette's highlight colours.
    const bool highlighted = row == m_grid->getrow() || m_grid->isselected(row);
    // Column numbers start at 1, so column 3 reads definition().columns[2].
    const auto& def = e.definition().columns[static_cast<std::size_t>(column - 1)];
    switch (role) {
        case Qt::DisplayRole:
            return e.column_visible(row, column) ? qs(e.display_text(row, column)) : QString{};
        case Qt::BackgroundRole: {
            if (highlighted) return QPalette{}.color(QPalette::Highlight);
            // The column's own background is used first. If it is transparent, the detail band's
            // background is used, and white if the code yields no colour.
            long code = e.column_background(row, column);
            if (see_through(code)) code = e.detail_background(row);
            return colour(code, Qt::white);
        }
        case Qt::ForegroundRole:
            if (highlighted) return QPalette{}.color(QPalette::HighlightedText);
            return colour(def.text_colour, Qt::black);
        case Qt::TextAlignmentRole:
            return QVariant::fromValue(Qt::AlignLeft | Qt::AlignVCenter);
        default:
            return {};
    }
}

QVariant GridModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || m_grid == nullptr) return {};
    const int column = column_of(section);
    if (column == 0) return {};
    const auto& def = m_grid->engine().definition().columns[static_cast<std::size_t>(column - 1)];
    if (role == Qt::DisplayRole) return qs(def.header.text);
    if (role == Qt::TextAlignmentRole) return QVariant::fromValue(Qt::AlignLeft | Qt::AlignVCenter);
    return {};
}

// Sends one dataChanged over the whole rectangle. Nothing is sent when there are no rows or
// columns, because index(-1, …) would be invalid.
void GridModel::repaint_all_rows() {
    if (m_rows > 0 && !m_columns.empty()) {
        emit dataChanged(index(0, 0), index(m_rows - 1, static_cast<int>(m_columns.size()) - 1));
    }
}

// A change of selection or items can move any highlight, so every row is repainted. look_changed
// then lets the view show the sort again and scroll to the current row.
void GridModel::property_changed(host::Control&, host::Property p) {
    if (p == host::Property::selection || p == host::Property::items) {
        repaint_all_rows();
        emit look_changed();
    }
}

// r.first is 1-based. Inserting count 3 at first 5 announces Qt rows 4..6 and adds 3 to m_rows
// between Qt's begin and end calls, as Qt requires. A count of zero or less announces nothing.
void GridModel::rows_changed(host::Control&, const host::RowRange& r) {
    const int first = static_cast<int>(r.first) - 1;
    const int count = static_cast<int>(r.count);
    switch (r.change) {
        case host::RowChange::inserted:
            if (count <= 0) return;
            beginInsertRows({}, first, first + count - 1);
            m_rows += count;
            endInsertRows();
            break;
        case host::RowChange::removed:
            if (count <= 0) return;
            beginRemoveRows({}, first, first + count - 1);
            m_rows -= count;
            endRemoveRows();
            break;
        case host::RowChange::changed:
            if (count <= 0 || m_columns.empty()) return;
            emit dataChanged(index(first, 0),
                             index(first + count - 1, static_cast<int>(m_columns.size()) - 1));
            break;
        // A reset may bring a new definition, so columns and rows are read again inside Qt's reset
        // bracket.
        case host::RowChange::reset:
            beginResetModel();
            take_definition();
            endResetModel();
            emit look_changed();
            break;
    }
}

// Once the grid is gone, m_grid is null and alive() is false. Every view method checks that and
// returns early, and the model reports no rows or columns.
void GridModel::destroyed(host::Control&) {
    beginResetModel();
    m_grid = nullptr;
    m_columns.clear();
    m_rows = 0;
    endResetModel();
}

namespace {

// Qt's current cell is no part of the grid: only the current row is shown.
class CellDelegate final : public QStyledItemDelegate {
  public:
    using QStyledItemDelegate::QStyledItemDelegate;
    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override {
        QStyleOptionViewItem o = option;
        // Without the focus state, Qt draws no focus frame around a single cell.
        o.state &= ~QStyle::State_HasFocus;
        QStyledItemDelegate::paint(painter, o, index);
    }
};

// The table hands a person's clicks and keys to the grid's user actions and lets Qt select
// nothing of its own: what is highlighted is the grid's current and selected rows.
class GridTable final : public QTableView {
  public:
    GridTable(GridModel* model, QWidget* parent) : QTableView(parent), m_model{model} {}

  protected:
    // Only the left button acts. Focus is set here because the press is never passed to
    // QTableView. A click below the last row sends row 0.
    void mousePressEvent(QMouseEvent* e) override {
        if (e->button() != Qt::LeftButton || !m_model->alive()) return;
        setFocus(Qt::MouseFocusReason);
        const long row = row_at(e->position().toPoint());
        act([&] { host::click_row(*m_model->grid(), row); });
    }
    void mouseDoubleClickEvent(QMouseEvent* e) override {
        if (e->button() != Qt::LeftButton || !m_model->alive()) return;
        const long row = row_at(e->position().toPoint());
        act([&] { host::double_click_row(*m_model->grid(), row); });
    }
    // Left empty so that Qt's drag and release handling never moves its own current index.
    void mouseMoveEvent(QMouseEvent*) override {}
    void mouseReleaseEvent(QMouseEvent*) override {}
    // Up and Down click the neighbouring row only inside 1..rowcount. Enter acts as a double click
    // only when there is a current row. Every other key goes to QTableView, for scrolling.
    void keyPressEvent(QKeyEvent* e) override {
        if (!m_model->alive()) return;
        host::DataGrid& g = *m_model->grid();
        const long current = g.getrow();
        switch (e->key()) {
            case Qt::Key_Up:
                if (current > 1) act([&] { host::click_row(g, current - 1); });
                return;
            case Qt::Key_Down:
                if (current < g.rowcount()) act([&] { host::click_row(g, current + 1); });
                return;
            case Qt::Key_Return:
            case Qt::Key_Enter:
                if (current > 0) act([&] { host::double_click_row(g, current); });
                return;
            case Qt::Key_Delete:
                act([&] { host::press_delete(g); });
                return;
            default:
                QTableView::keyPressEvent(e);
        }
    }

  private:
    long row_at(QPoint p) const {
        const QModelIndex i = indexAt(p);
        // Gives a 1-based grid row, or 0 where no cell is under the point.
        return i.isValid() ? i.row() + 1 : 0;
    }
    GridModel* m_model;
};

// The totals line under the rows: the definition's texts at their places, following the
// table's horizontal scrolling.
class TotalsLine final : public QWidget {
  public:
    // Repaints when the table scrolls sideways and when rows are inserted, removed or reset, since
    // the totals follow the rows. Changed cells are drawn again only through refresh_totals.
    TotalsLine(GridModel* model, QTableView* table, const Scale& scale, QWidget* parent)
        : QWidget(parent), m_model{model}, m_table{table}, m_scale{scale} {
        connect(table->horizontalScrollBar(), &QScrollBar::valueChanged, this,
                [this] { update(); });
        connect(model, &QAbstractItemModel::rowsInserted, this, [this] { update(); });
        connect(model, &QAbstractItemModel::rowsRemoved, this, [this] { update(); });
        connect(model, &QAbstractItemModel::modelReset, this, [this] { update(); });
    }

    // Gives one text per summary text, including those paintEvent skips as invisible, with the
    // cancellation note last when there is one.
    [[nodiscard]] QStringList texts() const {
        QStringList out;
        if (!m_model->alive()) return out;
        const auto& e = m_model->grid()->engine();
        for (std::size_t i = 0; i < e.definition().summary_texts.size(); ++i)
            out << qs(e.summary_text(i));
        if (const QString c = cancelled_text(); !c.isEmpty()) out << c;
        return out;
    }

    // After a cancelled read the totals count only the rows read: said beside them until the
    // next query.
    [[nodiscard]] QString cancelled_text() const {
        if (!m_model->alive() || !m_model->grid()->retrieve_cancelled()) return {};
        return GridView::tr("已取消：只读取了 %1 行").arg(m_model->grid()->rowcount());
    }

  protected:
    void paintEvent(QPaintEvent*) override {
        if (!m_model->alive()) return;
        const auto& e = m_model->grid()->engine();
        const auto& def = e.definition();
        QPainter painter(this);
        painter.fillRect(rect(), colour(def.summary.background.value, Qt::white));
        // The scroll offset less the table's frame keeps the texts under their columns. For
        // example, scrolled 120 px with a 1 px frame, a text placed at 200 px is drawn at 81.
        const int shift = m_table->horizontalScrollBar()->value() - m_table->frameWidth();
        for (std::size_t i = 0; i < def.summary_texts.size(); ++i) {
            const auto& t = def.summary_texts[i];
            if (!t.visible) continue;
            QFont f = font();
            f.setWeight(t.weight >= 700 ? QFont::Bold : QFont::Normal);
            painter.setFont(f);
            painter.setPen(colour(t.text_colour, Qt::black));
            // Each box runs from the text's y down to the bottom of the line, at the text's scaled
            // x and width.
            const QRect box{m_scale.to_px(t.x) - shift, m_scale.to_px(t.y), m_scale.to_px(t.width),
                            height() - m_scale.to_px(t.y)};
            painter.drawText(box, Qt::AlignLeft | Qt::AlignTop, qs(e.summary_text(i)));
        }
        if (const QString c = cancelled_text(); !c.isEmpty()) {
            painter.setFont(font());
            painter.setPen(QColor(192, 0, 0));
            // The note stands at the right edge with an 8 px margin, over whatever texts are
            // there.
            painter.drawText(rect().adjusted(0, 0, -8, 0), Qt::AlignRight | Qt::AlignVCenter, c);
        }
    }

  private:
    GridModel* m_model;
    QTableView* m_table;
    Scale m_scale;
};

}  // namespace

// The model is built before the table, which needs it; the members are declared in that order. The
// cast to DataGrid matches register_view, which registers this view only for the datagrid type.
GridView::GridView(host::Control& control, QWidget* parent, const Scale& scale)
    : ControlView(control, new QFrame(parent), scale),
      m_model{new GridModel(static_cast<host::DataGrid&>(control), widget())},
      m_table{new GridTable(m_model, widget())},
      m_totals{nullptr} {
    auto* frame = static_cast<QFrame*>(widget());
    frame->setFrameShape(QFrame::NoFrame);
    auto* layout = new QVBoxLayout(frame);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    m_table->setObjectName(QStringLiteral("table"));
    m_table->setModel(m_model);
    m_table->setItemDelegate(new CellDelegate(m_table));
    // Qt selects nothing; the highlight comes only from the model's BackgroundRole and
    // ForegroundRole.
    m_table->setSelectionMode(QAbstractItemView::NoSelection);
    m_table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_table->setWordWrap(false);
    // Tab and Backtab leave the grid for the next control; the arrows move within it.
    m_table->setTabKeyNavigation(false);
    m_table->setShowGrid(false);
    m_table->setCornerButtonEnabled(false);
    m_table->setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    m_table->verticalHeader()->hide();
    m_table->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    m_table->horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
    m_table->horizontalHeader()->setHighlightSections(false);
    m_table->horizontalHeader()->setSectionsClickable(true);
    m_table->horizontalHeader()->setSortIndicatorShown(false);
    m_table->horizontalHeader()->setStretchLastSection(false);
    layout->addWidget(m_table);

    auto& g = static_cast<host::DataGrid&>(control);
    // A list held in memory (the chosen conditions) has no horizontal scroll bar.
    if (g.has_dataobject() && g.engine().definition().select.table.empty()) {
        m_table->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    }
    // m_totals stays null when the definition has no summary texts; totals and refresh_totals
    // check for that.
    if (g.has_dataobject() && !g.engine().definition().summary_texts.empty()) {
        m_totals = new TotalsLine(m_model, m_table, scale, frame);
        m_totals->setObjectName(QStringLiteral("totals"));
        layout->addWidget(m_totals);
    }
    lay_out();

    // A click on a caption goes to the grid with the definition's column number. show_sort runs
    // even when no action ran, so the header shows the grid's sort whatever the click did to Qt's
    // header.
    connect(m_table->horizontalHeader(), &QHeaderView::sectionClicked, this, [this](int section) {
        const int column = m_model->column_of(section);
        if (column > 0 && m_model->alive()) {
            act([&] { host::click_header(*m_model->grid(), column); });
        }
        show_sort();
    });
    // Scrolls to the current row. For example, grid row 12 is Qt row 11.
    connect(m_model, &GridModel::look_changed, this, [this] {
        show_sort();
        if (!m_model->alive()) return;
        const long current = m_model->grid()->getrow();
        if (current > 0 && current <= m_model->rowCount()) {
            m_table->scrollTo(m_model->index(static_cast<int>(current) - 1, 0));
        }
    });
    // A reset may change heights and columns, so the layout is applied again.
    connect(m_model, &QAbstractItemModel::modelReset, this, [this] { lay_out(); });
    // Keeps a width the person dragged. Resizes made by lay_out are skipped through m_laying_out,
    // so designed widths are never stored as kept ones.
    connect(m_table->horizontalHeader(), &QHeaderView::sectionResized, this,
            [this](int section, int, int width) {
                if (m_laying_out || !m_model->alive()) return;
                QSettings().setValue(width_key(section), width);
            });
}

// The key is columns/<top name>.<grid name>/<column name>, so a top A, a grid B and a column C
// give columns/A.B/C. The section number stands in for the name when the grid is gone or the
// section is out of range.
QString GridView::width_key(int section) const {
    host::Control& grid = control();
    const std::string column =
        m_model->alive() && section < m_model->columnCount()
            ? m_model->grid()
                  ->engine()
                  .definition()
                  .columns[static_cast<std::size_t>(m_model->column_of(section) - 1)]
                  .name
            : std::to_string(section);
    return QStringLiteral("columns/%1.%2/%3")
        .arg(QString::fromStdString(grid.top().name()), QString::fromStdString(grid.name()),
             QString::fromStdString(column));
}

// Once the kept keys are removed, lay_out falls back to each column's designed width.
void GridView::reset_widths() {
    if (m_model->alive()) {
        QSettings settings;
        for (int section = 0; section < m_model->columnCount(); ++section)
            settings.remove(width_key(section));
    }
    lay_out();
}

// Sizes come from the definition through the scale, and each is at least 1 px. The minimum section
// size is lowered to 1 so that small detail heights are honoured. A kept width of 0, or none,
// gives the designed width.
void GridView::lay_out() {
    if (!m_model->alive() || !m_model->grid()->has_dataobject()) return;
    const auto& def = m_model->grid()->engine().definition();
    const Scale& s = scale();
    m_table->verticalHeader()->setMinimumSectionSize(1);
    m_table->verticalHeader()->setDefaultSectionSize(std::max(1, s.to_px(def.detail.height)));
    QHeaderView* header = m_table->horizontalHeader();
    header->setFixedHeight(std::max(1, s.to_px(def.header.height)));
    // The list's own widths, or those the clerk dragged them to (kept per list, in pixels).
    const QSettings settings;
    m_laying_out = true;
    for (int section = 0; section < m_model->columnCount(); ++section) {
        const auto& c = def.columns[static_cast<std::size_t>(m_model->column_of(section) - 1)];
        const int kept = settings.value(width_key(section), 0).toInt();
        header->resizeSection(section, kept > 0 ? kept : s.to_px(c.width));
    }
    m_laying_out = false;
    // Every caption of a definition has the same colours: the first one's are the header's.
    if (m_model->columnCount() > 0) {
        const auto& caption =
            def.columns[static_cast<std::size_t>(m_model->column_of(0) - 1)].header;
        const auto& e = m_model->grid()->engine();
        long back = caption.background.value;
        if (!caption.background.expression.empty()) {
            back = e.eval_colour(caption.background.expression, 0).value_or(back);
        }
        if (see_through(back)) back = e.header_background();
        // The section border is the background darkened to 115 %.
        header->setStyleSheet(
            QStringLiteral("QHeaderView::section { background-color: %1; color: %2; border: none;"
                           " border-right: 1px solid %3; padding-left: 1px; }")
                .arg(colour(back, Qt::white).name(), colour(caption.text_colour, Qt::black).name(),
                     colour(back, Qt::white).darker(115).name()));
    }
    if (m_totals != nullptr) m_totals->setFixedHeight(std::max(1, s.to_px(def.summary.height)));
    show_sort();
}

// No indicator is shown when the grid is gone or its sorted column has no section on screen.
void GridView::show_sort() {
    QHeaderView* header = m_table->horizontalHeader();
    const int section =
        m_model->alive() ? m_model->section_of(m_model->grid()->sorted_column()) : -1;
    if (section < 0) {
        header->setSortIndicatorShown(false);
        return;
    }
    header->setSortIndicatorShown(true);
    header->setSortIndicator(
        section, m_model->grid()->sorted_ascending() ? Qt::AscendingOrder : Qt::DescendingOrder);
}

void GridView::show(host::Property p) {
    ControlView::show(p);
}

QStringList GridView::totals() const {
    // m_totals is only ever assigned a TotalsLine, which this cast relies on.
    return m_totals != nullptr ? static_cast<TotalsLine*>(m_totals)->texts() : QStringList{};
}

void GridView::refresh_totals() {
    if (m_totals != nullptr) m_totals->update();
}

// The factory builds one GridView for each datagrid control.
void GridView::register_view() {
    ControlView::register_factory(
        host::ControlType::datagrid,
        [](host::Control& c, QWidget* parent, const Scale& s) -> ControlView* {
            return new GridView(c, parent, s);
        });
}

}  // namespace ui
