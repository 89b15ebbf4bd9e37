/*
 * Presents the jobs of one import batch as a flat list model. Taking the context creates the batch
 * and connects its signals; the rows stay in the batch, and this model turns those signals into
 * model notifications and the jobs into role values. Until then batch_ is null: the queries answer
 * empty, zero or false, and the actions do nothing.
 */
#include "Views/Admin/ImportPaneVM.hpp"

#include "Model/ImportBatch.hpp"
#include "Model/ImportService.hpp"
#include "Views/Admin/ImportRules.hpp"
#include "Views/Common/AppContext.hpp"

#include <algorithm>

namespace lyrelle {

ImportPaneVM::~ImportPaneVM() = default;

void ImportPaneVM::setContext(AppContext* context) {
    context_.take(*this, context, [this](AppContext& taken) { attach(taken); });
}

void ImportPaneVM::attach(AppContext& context) {
    batch_ = context.imports()->newBatch();
    connect(batch_.get(), &ImportBatch::appended, this, [this](int first, int last) {
        beginInsertRows({}, first, last);
        endInsertRows();
        // count and header are properties that notify through jobsChanged; the model's own row
        // signals do not refresh them, so each of these handlers emits it too.
        emit jobsChanged();
    });
    connect(batch_.get(), &ImportBatch::jobChanged, this, [this](int row) {
        // No role list is given, so views reread every role of the row: one change of a job can
        // move its symbol, tint, progress and state line together.
        emit dataChanged(index(row), index(row));
        emit jobsChanged();
    });
    connect(batch_.get(), &ImportBatch::cleared, this, [this] {
        // The signal does not say which rows went, so the whole model is reset.
        beginResetModel();
        endResetModel();
        emit jobsChanged();
    });
    connect(batch_.get(), &ImportBatch::runningChanged, this, &ImportPaneVM::runningChanged);
}

int ImportPaneVM::count() const {
    return batch_ ? int(batch_->jobs().size()) : 0;
}

QString ImportPaneVM::header() const {
    if (!batch_) {
        return {};
    }
    const auto& jobs = batch_->jobs();
    // With 2 of 5 jobs done the text is "2 sur 5 traités".
    return ImportRules::header(std::ranges::count_if(jobs, &ImportJob::done), std::int64_t(jobs.size()));
}

bool ImportPaneVM::running() const {
    return batch_ && batch_->running();
}

QStringList ImportPaneVM::nameFilters() {
    return {QStringLiteral("Audio et archives ZIP (*.flac *.mp3 *.m4a *.mp4 *.wav *.wave *.aif *.aiff *.aifc "
                           "*.aac *.caf *.zip *.ogg *.opus *.dsf *.dff)")};
}

void ImportPaneVM::enqueue(const QList<QUrl>& urls) {
    if (batch_) {
        batch_->enqueue(urls);
    }
}

void ImportPaneVM::clearFinished() {
    if (batch_) {
        batch_->clearFinished();
    }
}

void ImportPaneVM::replace(int row) {
    // The range is checked before the cast to std::size_t, where -1 would turn into a huge index.
    if (batch_ && row >= 0 && row < count()) {
        batch_->replace(batch_->jobs()[std::size_t(row)].id);
    }
}

int ImportPaneVM::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : count();
}

QVariant ImportPaneVM::data(const QModelIndex& index, int role) const {
    // With no batch count() is 0, so the dereference below is reached only when there is one.
    if (!index.isValid() || index.row() >= count()) {
        return {};
    }
    const ImportJob& job = batch_->jobs()[std::size_t(index.row())];
    switch (role) {
    case fileNameRole:
        return QString::fromStdString(job.file.filename().string());
    case symbolRole:
        return QString::fromLatin1(ImportRules::iconOf(job).symbol);
    case tintRole:
        return int(ImportRules::iconOf(job).tint);
    case showsProgressRole:
        return ImportRules::showsProgress(job);
    case progressRole:
        // 3 sent of 12 gives 0.25; a total of 0 gives 0.0 instead of a division by zero.
        return job.total > 0 ? double(job.sent) / double(job.total) : 0.0;
    case stateLineRole:
        return job.stateLine();
    case canReplaceRole:
        return job.canReplace();
    default:
        return {};
    }
}

QHash<int, QByteArray> ImportPaneVM::roleNames() const {
    return {{fileNameRole, "fileName"},           {symbolRole, "symbol"},     {tintRole, "tint"},
            {showsProgressRole, "showsProgress"}, {progressRole, "progress"}, {stateLineRole, "stateLine"},
            {canReplaceRole, "canReplace"}};
}

} // namespace lyrelle
