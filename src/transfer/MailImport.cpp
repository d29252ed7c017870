#include "MailImport.h"

#include "mailkit/MailMessage.h"
#include "platform/DateTime.h"
#include "platform/Error.h"
#include "receive/StoreMessage.h"
#include "store/FolderTree.h"
#include "store/MailFile.h"

#include <QCryptographicHash>
#include <QFileInfo>
#include <QMap>
#include <QtConcurrent/QtConcurrentMap>

#include <array>
#include <cstring>
#include <optional>
#include <unordered_set>

namespace qm {

namespace {

// Problems are listed one line each up to this many; the rest are counted.
constexpr qsizetype kMaxProblemLines = 500;

// What makes two messages the same, in 128 bits of a SHA-256: the
// Message-ID, or for a message without one the bytes of its stored entry
// after the separator line (which holds the time of storing).
using Identity = std::array<quint64, 2>;

struct IdentityHash {
    size_t operator()(const Identity& k) const noexcept { return static_cast<size_t>(k[0]); }
};

Identity identityOf(char kind, QByteArrayView bytes) {
    QCryptographicHash h(QCryptographicHash::Sha256);
    h.addData(QByteArrayView(&kind, 1));
    h.addData(bytes);
    const QByteArray d = h.result();
    Identity k;
    std::memcpy(k.data(), d.constData(), sizeof k);
    return k;
}

Identity messageIdIdentity(const QString& id) {
    return identityOf('m', id.toUtf8());
}

QByteArrayView afterSeparatorLine(QByteArrayView entry) {
    const qsizetype nl = entry.indexOf('\n');
    return nl < 0 ? QByteArrayView() : entry.sliced(nl + 1);
}

Identity entryIdentity(QByteArrayView entry) {
    return identityOf('b', afterSeparatorLine(entry));
}

// The identities of the messages the mailbox holds, and of those imported
// in this run. Records without a Message-ID are read from the mail file
// only when the source has a message without one too.
class KnownMessages {
public:
    KnownMessages(const TtwMailBox& index, QString mailFile)
        : m_index(index), m_mailFile(std::move(mailFile)) {
        m_known.reserve(size_t(index.MailItems.size()) * 2);
        for (const TMailMessageItem& r : index.MailItems) {
            if (!r.F2.isEmpty()) {
                m_known.insert(messageIdIdentity(r.F2));
            }
        }
        m_recordsBefore = index.MailItems.size();
    }

    bool contains(const Identity& k) const { return m_known.count(k) > 0; }
    void add(const Identity& k) { m_known.insert(k); }

    bool containsEntry(const Identity& k) {
        if (!m_entriesRead) {
            readStoredEntries();
        }
        return m_known.count(k) > 0;
    }

private:
    void readStoredEntries() {
        m_entriesRead = true;
        QFile file(m_mailFile);
        if (!file.open(QIODevice::ReadOnly)) {
            return; // no mail file yet: no entries to compare with
        }
        for (qsizetype i = 0; i < m_recordsBefore; ++i) {
            const TMailMessageItem& r = m_index.MailItems[i];
            if (!r.F2.isEmpty() || r.F10 <= 0 || r.F15 < 0 || r.F15 + r.F10 > file.size()) {
                continue;
            }
            if (!file.seek(r.F15)) {
                continue;
            }
            const QByteArray entry = file.read(r.F10);
            if (entry.size() == r.F10) {
                m_known.insert(entryIdentity(entry));
            }
        }
    }

    const TtwMailBox& m_index;
    QString m_mailFile;
    qsizetype m_recordsBefore = 0;
    bool m_entriesRead = false;
    std::unordered_set<Identity, IdentityHash> m_known;
};

// A message must begin with a header field ("Name: value"); anything else
// in its place is a damaged entry of the source.
bool beginsWithHeaderField(QByteArrayView bytes) {
    qsizetype end = 0;
    while (end < bytes.size() && bytes[end] != '\r' && bytes[end] != '\n') {
        ++end;
    }
    const QByteArrayView first = bytes.first(end);
    const qsizetype colon = first.indexOf(':');
    if (colon <= 0) {
        return false;
    }
    for (qsizetype i = 0; i < colon; ++i) {
        const uchar c = uchar(first[i]);
        if (c <= 32 || c >= 127) {
            return false;
        }
    }
    return true;
}

// A folder name from the source, as the tree can show it.
QString cleanFolderName(const QString& name) {
    QString n = name;
    n.removeIf([](QChar c) { return c.category() == QChar::Other_Control; });
    n = n.trimmed();
    return n.isEmpty() ? QStringLiteral("Unnamed") : n;
}

void noteProblem(MailImportResult& result, const QString& text, const ProblemTexts& texts) {
    ++result.skipped;
    if (result.problems.size() < kMaxProblemLines) {
        result.problems << text;
    } else if (result.problems.size() == kMaxProblemLines) {
        result.problems << texts("moreproblems");
    }
}

} // namespace

QString SourceTopName(const MailSource& source) {
    const QFileInfo info(source.path);
    if (source.kind == MailSourceKind::Mbox) {
        const QString suffix = info.suffix().toLower();
        if (suffix == QLatin1String("mbox") || suffix == QLatin1String("mbx")) {
            return info.completeBaseName();
        }
        return info.fileName();
    }
    if (info.isFile()) {
        return info.completeBaseName();
    }
    return QFileInfo(info.absoluteFilePath()).fileName();
}

qsizetype EnsureSubFolder(TtwMailBox& index, qsizetype parent, const QString& name, bool* created) {
    auto& folders = index.TreeItems;
    const qint32 level = folders[parent].Level + 1;
    for (qsizetype i = parent + 1; i < folders.size() && folders[i].Level >= level; ++i) {
        if (folders[i].Level == level && folders[i].Text == name) {
            if (created) {
                *created = false;
            }
            return i;
        }
    }
    if (folders[parent].Level >= kMaxFolderLevel) {
        throw Error(QStringLiteral("Cannot create a folder more than %1 levels deep.")
                        .arg(kMaxFolderLevel));
    }
    const qsizetype n = subFolderPosition(folders, parent, name);
    // The key is made as for a folder the user makes; an imported tree can
    // repeat a name at a position, so a key already in use gets a suffix.
    const QString base = QStringLiteral("_ms") + name + QString::number(n);
    QString key = base;
    for (int k = 1; index.folderPosition(key) >= 0; ++k) {
        key = base + QLatin1Char('.') + QString::number(k);
    }
    TMailTreeItem folder;
    folder.Text = name;
    folder.Level = level;
    folder.Status = key;
    folder.ImageIndex = 13;
    folder.SelectedIndex = 14;
    folder.Expanded = true;
    folder.IsVisible = true;
    folders.items().insert(folders.items().begin() + n, std::move(folder));
    updateFolderVisibility(folders);
    if (created) {
        *created = true;
    }
    return n;
}

MailImportResult ImportMail(TtwMailBox& index, const MailboxFiles& files, const ImportPlan& plan,
                            const MailImportOptions& options, const TransferControl& control) {
    MailImportResult result;
    if (index.folderPosition(options.parentKey) < 0) {
        throw Error(QStringLiteral("The folder to import into does not exist."));
    }

    // The folders first, parents before children, found again by key:
    // positions move as folders are inserted.
    QMap<QStringList, QString> keyOfPath;
    for (const SourceFolder& f : plan.folders) {
        QString key;
        if (f.path.isEmpty() && options.topIntoParent) {
            key = options.parentKey;
        } else {
            const QString parentKey =
                f.path.isEmpty() ? options.parentKey
                                 : keyOfPath.value(f.path.first(f.path.size() - 1));
            const QString name = f.path.isEmpty()
                                     ? (options.topName.isEmpty() ? SourceTopName(plan.source)
                                                                  : options.topName)
                                     : f.path.last();
            bool created = false;
            const qsizetype pos = EnsureSubFolder(index, index.folderPosition(parentKey),
                                                  cleanFolderName(name), &created);
            key = index.TreeItems[pos].Status;
            if (created) {
                result.createdFolders << key;
            }
        }
        keyOfPath.insert(f.path, key);
    }

    KnownMessages known(index, files.mailFile);
    index.MailItems.reserve(index.MailItems.size() + plan.totalMessages);
    MailFileWriter writer(files.mailFile);
    writer.open();

    const qint64 total = plan.totalMessages;
    qint64 done = 0;
    // Reading a message with the mail library and making its entry are
    // most of the work; they run for a batch of messages at a time on the
    // worker threads, while the checks for doubles and the writing stay in
    // source order here.
    struct Parsed {
        SourceMessage source;
        bool isMessage = false;
        std::optional<MailMessage> message;
        QString id;
        QString from;
        double storedAt = 0;
        Identity identity{};
        QByteArray entry;
    };
    constexpr std::size_t kBatch = 64;
    std::vector<Parsed> batch;
    batch.reserve(kBatch);
    const bool skipDeleted = options.skipDeleted;
    // Only read while the batch is parsed; nothing is added until it is
    // stored.
    const KnownMessages& knownBefore = known;
    const auto parse = [skipDeleted, &knownBefore](Parsed& p) {
        if (p.source.deleted && skipDeleted) {
            return;
        }
        p.isMessage = beginsWithHeaderField(p.source.bytes);
        if (!p.isMessage) {
            return;
        }
        // The stored form: every line ended by CR LF. The record is read
        // from that same form, so it matches what the mail file holds.
        const QByteArray lines = joinLinesCrlf(p.source.bytes);
        p.message.emplace(MailMessage::forFiling(lines));
        p.id = p.message->MessageID().trimmed();
        p.from = p.message->From();
        p.storedAt = p.source.storedAt != 0 ? p.source.storedAt : nowValue();
        if (!p.id.isEmpty()) {
            p.identity = messageIdIdentity(p.id);
            if (knownBefore.contains(p.identity)) {
                return; // a double: no entry needed
            }
            p.entry = buildEntry(p.from, lines, p.storedAt);
        } else {
            p.entry = buildEntry(p.from, lines, p.storedAt);
            p.identity = entryIdentity(p.entry);
        }
    };
    auto store = [&](const QString& folderKey, Parsed& p) {
        if (control.cancelled()) {
            result.cancelled = true;
            return false;
        }
        ++done;
        SourceMessage& m = p.source;
        if (m.deleted && options.skipDeleted) {
            ++result.deleted;
        } else if (!p.isMessage) {
            noteProblem(result,
                        problemLine(options.texts, "problemat", m.where,
                                    options.texts(m.bytes.trimmed().isEmpty() ? "emptymessage"
                                                                              : "notamessage")),
                        options.texts);
        } else if (p.id.isEmpty() ? known.containsEntry(p.identity) : known.contains(p.identity)) {
            ++result.duplicates;
        } else {
            const EntryLocation where = writer.appendEntry(p.entry);
            TMailMessageItem record = StoredMessageRecord(*p.message, p.from, where, p.storedAt);
            record.F0 = folderKey;
            record.F1 = m.read;
            record.F2 = p.id;
            index.addMessage(std::move(record));
            known.add(p.identity);
            ++result.imported;
        }
        control.report(done, total);
        return true;
    };
    auto storeBatch = [&](const QString& folderKey) {
        QtConcurrent::blockingMap(batch, parse);
        bool goOn = true;
        for (Parsed& p : batch) {
            if (!(goOn = store(folderKey, p))) {
                break;
            }
        }
        batch.clear();
        return goOn;
    };
    auto importOne = [&](const QString& folderKey, SourceMessage& m) {
        if (control.cancelled()) {
            result.cancelled = true;
            return false;
        }
        batch.emplace_back().source = std::move(m);
        return batch.size() < kBatch || storeBatch(folderKey);
    };

    auto finish = [&] {
        // The entries reach the disk before the index that points to them.
        writer.flush();
        writer.close();
        SaveToFile(index, files.index);
    };
    try {
        for (const SourceFolder& f : plan.folders) {
            if (result.cancelled) {
                break;
            }
            const QString key = keyOfPath.value(f.path);
            ReadFolderMessages(
                plan, f, [&](SourceMessage& m) { return importOne(key, m); },
                [&](const QString& text) {
                    ++done;
                    noteProblem(result, text, options.texts);
                });
            if (!result.cancelled && !batch.empty()) {
                storeBatch(key);
            }
            batch.clear();
        }
    } catch (...) {
        try {
            finish();
        } catch (...) {
        }
        throw;
    }
    finish();
    return result;
}

} // namespace qm
