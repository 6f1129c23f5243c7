// mapping_cache.json: remembered mappings read once at start and updated after each export,
// under the file's lock, with backups of an unusable file. Its text is cache_format.cpp's.
#include <algorithm>
#include <new>
#include <vector>

#include "core/data_paths.hpp"
#include "core/files/file_util.hpp"
#include "core/matching/cache.hpp"
#include "core/matching/cache_format.hpp"

namespace korvalen {

namespace {

constexpr int kBackups = 5;  // .bak, then .bak.1 (older) to .bak.4 (oldest)

std::filesystem::path backup_name(const std::filesystem::path& file, int age) {
    return with_suffix(file, age == 0 ? std::string(".bak") : ".bak." + std::to_string(age));
}

// Each earlier backup moves one step older, so that a newer broken file never replaces one
// the user may still need; only the oldest of the handful goes.
Result<void> make_room_for_backup(const std::filesystem::path& file) {
    std::error_code ec;
    std::filesystem::remove(backup_name(file, kBackups - 1), ec);
    if (ec) return fail("cannot remove " + path_to_utf8(backup_name(file, kBackups - 1)) + ": " + ec.message());
    for (int age = kBackups - 2; age >= 0; --age) {
        const std::filesystem::path from = backup_name(file, age);
        if (!std::filesystem::exists(from, ec)) {
            if (ec) return fail("cannot look at " + path_to_utf8(from) + ": " + ec.message());
            continue;
        }
        std::filesystem::rename(from, backup_name(file, age + 1), ec);
        if (ec) return fail("cannot rename " + path_to_utf8(from) + ": " + ec.message());
    }
    return {};
}

// Keeps the unusable file as .bak: a copy of its bytes, or the file itself when it was too
// large to read (it is replaced right after).
Result<void> keep_backup(const std::filesystem::path& file, const Result<std::string>& bytes) {
    if (Result<void> room = make_room_for_backup(file); !room) return room;
    if (bytes) return write_file_atomically(backup_name(file, 0), *bytes);
    std::error_code ec;
    std::filesystem::rename(file, backup_name(file, 0), ec);
    if (ec) return fail("cannot rename " + path_to_utf8(file) + ": " + ec.message());
    return {};
}

bool too_large(const std::filesystem::path& file) {
    std::error_code ec;
    const std::uintmax_t size = std::filesystem::file_size(file, ec);
    return !ec && size > kCacheFileLimit;
}

Result<std::string> read_cache_file(const std::filesystem::path& file) { return read_file(file, kCacheFileLimit); }

// The oldest by last_used go first; among equals, the later name, the same in every process.
void keep_newest_text_files(std::map<std::string, RememberedText>& files) {
    if (files.size() <= kMaxTextFiles) return;
    using File = std::map<std::string, RememberedText>::iterator;
    std::vector<File> order;
    order.reserve(files.size());
    for (auto it = files.begin(); it != files.end(); ++it) order.push_back(it);
    auto newer = [](File a, File b) {
        if (a->second.last_used != b->second.last_used) return a->second.last_used > b->second.last_used;
        return a->first < b->first;
    };
    std::nth_element(order.begin(), order.begin() + kMaxTextFiles, order.end(), newer);
    for (auto it = order.begin() + kMaxTextFiles; it != order.end(); ++it) files.erase(*it);
}

}  // namespace

MappingCache load_mapping_cache(const std::filesystem::path& file) {
    try {
        if (Result<std::string> text = read_cache_file(file)) {
            if (auto document = parse_cache(*text)) {
                // As written: an export keeps no more, and every later step is then bounded.
                for (auto& [key, entry] : document->cache.templates) keep_newest_layouts(entry.source_layouts);
                return std::move(document->cache);
            }
        }
    } catch (const std::bad_alloc&) {
        // a file too large to hold is as unusable as a broken one
    }
    return {};
}

CacheWrite update_mapping_cache(MappingCache& memory, const std::filesystem::path& file) {
    CacheWrite outcome;
    try {
        // The lock file, too, goes into the data folder, which the first write makes; when it
        // cannot be made, the write below fails and says why.
        (void)make_data_folder(file);
        // Another process (the window, a command-line run) may update the file at the same
        // time: without the lock, the later of two writers would drop the other's entry. A
        // lock that cannot be had (a read-only folder) still leaves the merge below.
        Result<FileLock> lock = FileLock::acquire(with_suffix(file, ".lock"));
        (void)lock;

        // The file's own unknown members are read again with it, as another build left them.
        CacheDocument merged;
        Result<std::string> bytes = read_cache_file(file);
        std::optional<CacheDocument> read;
        if (bytes) read = parse_cache(*bytes);
        if (read) {
            merged = std::move(*read);
        } else if (bytes || too_large(file)) {
            // Templates the user may still want back: kept beside before the file is replaced.
            if (Result<void> kept = keep_backup(file, bytes); !kept) {
                outcome.error = std::move(kept.error());
                return outcome;
            }
            outcome.kept_backup = true;
        } else {
            std::error_code ec;
            // Present but not readable: it cannot be kept, so it is not replaced either.
            if (std::filesystem::exists(file, ec) || ec) {
                outcome.error = std::move(bytes.error());
                return outcome;
            }
        }
        // This process's entries win; one whose earlier write failed is written now.
        for (auto& [key, entry] : memory.templates) {
            auto [it, added] = merged.cache.templates.try_emplace(key, entry);
            if (added) continue;
            TemplateMapping mine = entry;
            merge_cache_entry(mine, it->second);
            it->second = std::move(mine);
        }
        // A choice made later in another process wins over this one's.
        for (const auto& [name, remembered] : memory.text_files) {
            auto [it, added] = merged.cache.text_files.try_emplace(name, remembered);
            if (!added && it->second.last_used <= remembered.last_used) it->second = remembered;
        }
        keep_newest_text_files(merged.cache.text_files);
        Result<void> written = write_file_atomically(file, cache_text(merged));
        outcome.written = static_cast<bool>(written);
        if (!written) outcome.error = std::move(written.error());
        memory = std::move(merged.cache);  // also gains what other processes remembered
    } catch (const std::bad_alloc&) {
        // The cache in memory is whole; it is written at the next export.
        outcome.error = "not enough memory";
    }
    return outcome;
}

const TemplateMapping* find_template(const MappingCache& cache, const std::vector<std::string>& headers) {
    auto it = cache.templates.find(template_key(headers));
    return it == cache.templates.end() ? nullptr : &it->second;
}

const TextChoice* remembered_text_choice(const MappingCache& cache, const std::string& file_name) {
    auto it = cache.text_files.find(file_name);
    return it == cache.text_files.end() ? nullptr : &it->second.choice;
}

void remember_text_choice(MappingCache& cache, const std::string& file_name, const TextChoice& choice,
                          std::string last_used) {
    if (!choice.encoding && !choice.delimiter) {
        cache.text_files.erase(file_name);
        return;
    }
    RememberedText& remembered = cache.text_files[file_name];
    remembered.choice = choice;
    remembered.last_used = std::move(last_used);
    keep_newest_text_files(cache.text_files);
}

// The export is written by now, so running out of memory here only fails the cache's write.
CacheWrite remember_in_cache(MappingCache& memory, RememberedMapping remembered,
                             const std::filesystem::path& file) try {
    if (remembered.entry.last_used.empty()) remembered.entry.last_used = local_timestamp_now();
    memory.templates.insert_or_assign(std::move(remembered.key), std::move(remembered.entry));
    // The in-memory cache is written again after the next export when this write fails.
    return update_mapping_cache(memory, file);
} catch (const std::bad_alloc&) {
    return {false, false, "not enough memory"};
}

}  // namespace korvalen
