// A PostgreSQL connection over libpq: statements prepared once per connection and kept,
// parameters sent apart from the statement's text, rows read as text.
#include <libpq-fe.h>

#include <string>
#include <unordered_map>

#include "server/connections.hpp"

namespace gemwood::server {
namespace {

struct FinishConnection {
    void operator()(PGconn* c) const { PQfinish(c); }
};
struct ClearResult {
    void operator()(PGresult* r) const { PQclear(r); }
};
using ConnectionPtr = std::unique_ptr<PGconn, FinishConnection>;
using ResultPtr = std::unique_ptr<PGresult, ClearResult>;

// Type ids of the whole-number types (pg_type.h), read as numbers.
constexpr Oid kInt8 = 20, kInt2 = 21, kInt4 = 23;

// Prefixes match whole groups of states: 57P01 is Unavailable, while 57014, a cancelled query,
// falls through to Other, as does an empty state.
Failure failureOf(std::string_view state) {
    if (state == "23505") return Failure::Unique;
    if (state == "40001" || state == "40P01") return Failure::Retry;  // serialization failure, deadlock
    if (state.starts_with("08") || state.starts_with("57P")) return Failure::Unavailable;  // connection, shutdown
    return Failure::Other;
}

// Stands in for libpq's default processor, which prints notices to stderr.
void quietNotices(void*, const char*) {}

class PostgresConnection final : public Connection {
public:
    // PQconnectdb returns an object even when connecting fails, and that object holds the message;
    // null means it could not be allocated. When the body throws, conn_ is already built, so its
    // deleter still frees the failed connection.
    explicit PostgresConnection(const std::string& address) : conn_(PQconnectdb(address.c_str())) {
        if (!conn_ || PQstatus(conn_.get()) != CONNECTION_OK)
            throw DatabaseError(Failure::Unavailable,
                                std::string("cannot reach PostgreSQL: ") + (conn_ ? PQerrorMessage(conn_.get()) : "out of memory"));
        // Notices ("already exists, skipping") are the schema's business, not the log's.
        PQsetNoticeProcessor(conn_.get(), quietNotices, nullptr);
    }

    Dialect dialect() const override { return Dialect::Postgres; }

    Rows query(std::string_view sql, std::span<const Value> params) override {
        const std::string& name = prepared(sql, static_cast<int>(params.size()));
        // Sized once and never grown, because values keeps pointers into these strings. Text
        // parameters are not copied here: their pointers lead into params, which must outlive the
        // call.
        std::vector<std::string> texts(params.size());
        std::vector<const char*> values(params.size());
        for (std::size_t i = 0; i < params.size(); ++i) {
            if (const auto* n = std::get_if<std::int64_t>(&params[i])) texts[i] = std::to_string(*n), values[i] = texts[i].c_str();
            else if (const auto* t = std::get_if<std::string>(&params[i])) values[i] = t->c_str();
            else values[i] = nullptr;
        }
        // The null lengths and formats mean that each parameter is NUL-terminated text, and the
        // final 0 asks for text results.
        ResultPtr r(PQexecPrepared(conn_.get(), name.c_str(), static_cast<int>(params.size()), values.data(), nullptr, nullptr, 0));
        check(r.get());
        Rows rows;
        const int n = PQntuples(r.get()), columns = PQnfields(r.get());
        rows.reserve(static_cast<std::size_t>(n));
        for (int i = 0; i < n; ++i) {
            std::vector<Value> row;
            row.reserve(static_cast<std::size_t>(columns));
            for (int c = 0; c < columns; ++c) {
                if (PQgetisnull(r.get(), i, c)) {
                    row.emplace_back(nullptr);
                    continue;
                }
                std::string text(PQgetvalue(r.get(), i, c), static_cast<std::size_t>(PQgetlength(r.get(), i, c)));
                const Oid type = PQftype(r.get(), c);
                // Only these three types become numbers. Others stay strings, so a count(*), which
                // is int8, arrives as an integer, but a sum over int8, which is numeric, arrives
                // as text.
                if (type == kInt8 || type == kInt4 || type == kInt2) row.emplace_back(std::stoll(text));
                else row.emplace_back(std::move(text));
            }
            rows.emplace_back(std::move(row));
        }
        return rows;
    }

    // PQexec takes several statements separated by semicolons, stops at the first that fails and
    // returns only the last result, so one check covers the script. Without transaction commands
    // of its own, the script runs as a single transaction.
    void script(std::string_view sql) override {
        const std::string text(sql);
        ResultPtr r(PQexec(conn_.get(), text.c_str()));
        check(r.get());
    }

    // Streams the rows through one COPY, so a row that fails undoes the whole insert. Table and
    // column names enter the statement as written and must already be valid SQL; each row's values
    // must follow the order of columns.
    void bulkInsert(std::string_view table, std::span<const std::string_view> columns,
                    std::span<const std::vector<Value>> rows) override {
        std::string sql = "COPY " + std::string(table) + " (";
        for (std::size_t i = 0; i < columns.size(); ++i) sql += (i ? ", " : "") + std::string(columns[i]);
        sql += ") FROM STDIN";
        ResultPtr started(PQexec(conn_.get(), sql.c_str()));
        if (PQresultStatus(started.get()) != PGRES_COPY_IN) check(started.get());
        std::string chunk;
        const auto flush = [&] {
            if (!chunk.empty() && PQputCopyData(conn_.get(), chunk.data(), static_cast<int>(chunk.size())) != 1) lost();
            chunk.clear();
        };
        for (const auto& row : rows) {
            for (std::size_t i = 0; i < row.size(); ++i) {
                if (i) chunk += '\t';
                appendCopyField(chunk, row[i]);
            }
            chunk += '\n';
            // Tested after a whole row, so a chunk can pass 1 MiB by up to one row; this bounds
            // the memory used for large inserts.
            if (chunk.size() > 1 << 20) flush();
        }
        flush();
        // A null message ends the copy normally; any text here would make the server abort it.
        if (PQputCopyEnd(conn_.get(), nullptr) != 1) lost();
        // The server's verdict on the rows comes only now: a duplicate key, for example, surfaces
        // here as Failure::Unique. Reading on until null tells libpq that the command is over and
        // the connection can take another.
        ResultPtr done(PQgetResult(conn_.get()));
        check(done.get());
        while (ResultPtr more{PQgetResult(conn_.get())}) check(more.get());
    }

    // Reads libpq's local state without asking the server, so a dropped link shows only after some
    // call has run into it.
    bool healthy() const override { return PQstatus(conn_.get()) == CONNECTION_OK; }

private:
    // Looks statements up by their exact text. A name is stored only once the server has accepted
    // it, so a failed prepare leaves its number for the next. The returned reference survives
    // later insertions, since unordered_map does not move its elements.
    const std::string& prepared(std::string_view sql, int params) {
        const std::string key(sql);
        if (auto it = names_.find(key); it != names_.end()) return it->second;
        std::string name = "s" + std::to_string(names_.size() + 1);
        ResultPtr r(PQprepare(conn_.get(), name.c_str(), key.c_str(), params, nullptr));
        check(r.get());
        return names_.emplace(key, std::move(name)).first->second;
    }

    // COPY's text format: \N for null, and the four characters it reads specially escaped.
    static void appendCopyField(std::string& out, const Value& v) {
        if (const auto* n = std::get_if<std::int64_t>(&v)) {
            out += std::to_string(*n);
            return;
        }
        const auto* t = std::get_if<std::string>(&v);
        if (!t) {
            out += "\\N";
            return;
        }
        // Doubling the backslash also keeps a text that reads \N distinct from the null marker.
        for (const char c : *t) {
            switch (c) {
            case '\\': out += "\\\\"; break;
            case '\t': out += "\\t"; break;
            case '\n': out += "\\n"; break;
            case '\r': out += "\\r"; break;
            default: out += c;
            }
        }
    }

    void check(PGresult* r) {
        const ExecStatusType status = r ? PQresultStatus(r) : PGRES_FATAL_ERROR;
        if (status == PGRES_COMMAND_OK || status == PGRES_TUPLES_OK) return;
        // Tested before the SQLSTATE, because a broken connection often leaves none, and the
        // failure would then count as Other instead of Unavailable.
        if (!healthy()) lost();
        const char* state = r ? PQresultErrorField(r, PG_DIAG_SQLSTATE) : nullptr;
        const char* message = r ? PQresultErrorMessage(r) : PQerrorMessage(conn_.get());
        throw DatabaseError(failureOf(state ? state : ""), std::string("PostgreSQL: ") + (message ? message : "no answer"));
    }

    [[noreturn]] void lost() {
        throw DatabaseError(Failure::Unavailable, std::string("PostgreSQL: ") + PQerrorMessage(conn_.get()));
    }

    ConnectionPtr conn_;
    // Prepared statements live in the server session, so these names hold only for conn_ and are
    // never carried to another connection.
    std::unordered_map<std::string, std::string> names_;  // statement text to its prepared name
};

}  // namespace

std::unique_ptr<Connection> connectPostgres(const std::string& address) { return std::make_unique<PostgresConnection>(address); }

}  // namespace gemwood::server
