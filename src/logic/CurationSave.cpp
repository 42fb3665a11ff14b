/*
 * Saves one movie row as a curation in two stages. An HTTP job first fetches the movie into a
 * hidden, randomly named file in parent. When that job finishes, a background task writes the
 * curation folder around the file and then deletes it. done runs once, with either the fetch's
 * failure or the write's outcome and folder.
 */
#include "logic/CurationSave.h"

#include <QFile>

#include "logic/HttpGetThread.h"
#include "logic/Job.h"
#include "platform/Secrets.h"

void SaveRowAsCuration(QObject* owner, const TMovieRow& row, TCuration curation,
                       const QString& parent,
                       std::function<void(const TOutcome&, const QString&)> done) {
    THttpGetOptions options;
    options.reach = row.reach;
    options.referer = row.document;
    options.positions = false;
    // The random suffix keeps two saves into the same parent from fetching into one file.
    const QString download = parent + "/.vimbrel-curation-movie-" + RandomHex(8);
    auto* job = new TJobInstance<THttpGetThread>(row.address, download, options, owner);
    curation.launchCommand = row.address;
    curation.loads = row.loads;
    QObject::connect(job, &TJob::Finished, owner, [job, owner, curation, parent, done] {
        const TDownloadResult got = job->Result();
        job->deleteLater();
        if (!got.saved) {
            QFile::remove(got.file);
            done(TOutcome::Failed(got.reason), QString());
            return;
        }
        // curation is captured by value and is const inside the lambda, so the fetched details go
        // into a copy.
        TCuration whole = curation;
        whole.movieFile = got.file;
        whole.movieFinal = got.finalUrl;
        whole.releaseDate = ReleaseDateOf(got.lastModified);
        using Written = std::pair<TOutcome, QString>;
        RunInBackground<Written>(
            owner,
            [whole, parent] {
                QString folder;
                TOutcome written = WriteCuration(parent, whole, false, &folder);
                // The download is removed whatever the write's outcome, so it is never left in
                // parent.
                QFile::remove(whole.movieFile);
                return Written{written, folder};
            },
            [done](const Written& written) { done(written.first, written.second); });
    });
    job->Start();
}
