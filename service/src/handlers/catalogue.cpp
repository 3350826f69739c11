/*
 * Turns three JSON files into one checked catalogue and answers requests for its parts from
 * memory. loadCatalogue parses each file and runs its check, which may also fill defaults in
 * place, and gives a catalogue only when no file had a problem. CatalogueHandlers then builds a
 * finished response for each part in its constructor. It copies what it needs, so the catalogue
 * may be dropped afterwards. Requests only read these prepared responses.
 */
#include "handlers/catalogue.hpp"

#include <algorithm>
#include <unordered_map>

#include "core/files.hpp"
#include "core/json_check.hpp"
#include "core/parallel.hpp"
#include "handlers/common.hpp"
#include "http/errors.hpp"

namespace orlune::handlers {
namespace fs = std::filesystem;
namespace {

// Past this many problems the rest of a file is not reported: the first ones say enough.
constexpr std::size_t kMaxProblems = 20;

// Records are counted from 1 for the reader: index 2 with id "hg003" becomes `record 3 (id
// "hg003")`. Without a text under the key, the number stands alone.
std::string recordName(std::size_t index, const OrderedJson& record, const char* key) {
  std::string name = "record " + std::to_string(index + 1);
  if (record.is_object()) {
    auto it = record.find(key);
    if (it != record.end() && it->is_string())
      name += " (" + std::string(key) + " " + inQuotes(it->get_ref<const std::string&>()) + ")";
  }
  return name;
}

bool isStageKey(std::string_view s) {
  return std::find(std::begin(kStageKeys), std::end(kStageKeys), s) != std::end(kStageKeys);
}

// True only for the boolean true; a wrong type has been reported by the member check.
bool isTrue(const OrderedJson& record, const char* key) {
  auto it = record.find(key);
  return it != record.end() && it->is_boolean() && it->get<bool>();
}

// Fills only a missing member; one that is present with a wrong type stays as it is for the check
// to report.
void defaultToEmptyList(OrderedJson& record, const char* key) {
  if (!record.contains(key)) record[key] = OrderedJson::array();
}

// Calls fn(index, record, check) for each object of `list`, naming the record by `nameKey`;
// reports records that are not objects, and stops once there are enough problems.
template <class Fn>
void eachRecord(OrderedJson& list, const char* nameKey, std::vector<std::string>& out, Fn fn) {
  // The limit is tested between records, so a single record with several problems can take the
  // list a little past it.
  for (std::size_t i = 0; i < list.size() && out.size() < kMaxProblems; ++i) {
    OrderedJson& rec = list[i];
    std::string where = recordName(i, rec, nameKey);
    if (!rec.is_object()) {
      out.push_back(where + ": must be an object");
      continue;
    }
    MemberCheck check(rec, where, out);
    fn(i, rec, check);
  }
}

// Remembers that record `index` uses `value` as its `what`; reports an earlier user.
void noteUnique(std::unordered_map<std::string, std::size_t>& seen, const std::string& value,
                std::size_t index, const char* what, MemberCheck& check) {
  // emplace keeps the first user of a value. If records 2, 5 and 7 share an id, both 5 and 7 are
  // reported as clashing with record 2.
  auto [it, fresh] = seen.emplace(value, index);
  if (!fresh)
    check.problem(std::string("the ") + what + " is used by record " +
                  std::to_string(it->second + 1) + " as well");
}

}  // namespace

std::vector<std::string> checkRecipes(OrderedJson& list) {
  std::vector<std::string> out;
  // An empty list is refused as well, so a blank file cannot replace the catalogue.
  if (!list.is_array() || list.empty())
    return {"must be a list of recipe records, with at least one"};
  std::unordered_map<std::string, std::size_t> idAt;  // id -> index, for duplicates and partners
  eachRecord(list, "id", out, [&](std::size_t i, OrderedJson& rec, MemberCheck& check) {
    if (const std::string* id = check.text("id", Need::Required))
      noteUnique(idAt, *id, i, "id", check);
    check.text("name", Need::Required);
    // The pointer is null when there is no usable text, so the tests on the meal's value below are
    // skipped then.
    const std::string* meal = check.text("meal", Need::Required);
    if (meal && *meal != "breakfast" && *meal != "dinner")
      check.problem("\"meal\" must be \"breakfast\" or \"dinner\", not " + inQuotes(*meal));
    check.text("type", Need::Optional);
    check.flag("isSide");
    bool isSide = isTrue(rec, "isSide");
    // The loop below takes each entry as a string, which would throw on another type, so it runs
    // only once textList has accepted the list. An absent "stage" counts as an empty one.
    if (check.textList("stage", Need::Optional)) {
      const OrderedJson& stage = rec.contains("stage") ? rec["stage"] : OrderedJson::array();
      for (const auto& s : stage)
        if (!isStageKey(s.get_ref<const std::string&>()))
          check.problem("\"stage\" holds " + inQuotes(s.get_ref<const std::string&>()) +
                        ", which is none of \"3-6\", \"6-12\", \"12-15\", \"15-18\"");
      // Only a dinner dish that is not a side needs a stage; breakfasts and sides may leave the
      // list out or empty.
      if (meal && *meal == "dinner" && !isSide && stage.empty())
        check.problem(
            "a main-meal dish needs at least one stage in \"stage\", or no child is offered it");
    }
    check.textList("tags", Need::Optional);
    check.textList("allergy", Need::Optional);
    check.textList("ingredients", Need::Required);
    check.textList("steps", Need::Required);
    check.text("image", Need::Optional);
    check.text("timeTag", Need::Optional);
    check.text("tips", Need::Optional);
    const std::string* partner = check.text("partner", Need::Optional);
    if (isSide && !partner)
      check.problem("a side dish (\"isSide\": true) needs the id of its dish in \"partner\"");
    if (!isSide && partner) check.problem("\"partner\" is only for side dishes (\"isSide\": true)");
    defaultToEmptyList(rec, "tags");
    defaultToEmptyList(rec, "allergy");
  });
  // Partners are checked once every id is known: a side may come before its dish.
  for (std::size_t i = 0; i < list.size() && out.size() < kMaxProblems; ++i) {
    // The first pass stops early only when the limit is reached, and then this loop does not run
    // either. So idAt has seen every record whenever it is consulted here.
    const OrderedJson& rec = list[i];
    if (!rec.is_object() || !isTrue(rec, "isSide")) continue;
    auto p = rec.find("partner");
    // A side dish without a usable partner was reported in the first pass; skipping it avoids a
    // second line for the same mistake.
    if (p == rec.end() || !p->is_string()) continue;
    const std::string& partner = p->get_ref<const std::string&>();
    // For a repeated id this finds the first record that uses it; the repeat itself is already a
    // problem.
    auto it = idAt.find(partner);
    std::string where = recordName(i, rec, "id");
    if (it == idAt.end())
      out.push_back(where + ": \"partner\" names " + inQuotes(partner) +
                    ", which is no recipe's id");
    else if (it->second == i)
      out.push_back(where + ": a side dish cannot be its own partner");
    else if (isTrue(list[it->second], "isSide"))
      out.push_back(where + ": \"partner\" names " + inQuotes(partner) +
                    ", which is a side dish itself");
  }
  return out;
}

// Names must be unique and so must ids, each tracked in its own map. Since an absent id is taken
// from the name, two records named "egg" without ids give two problems, one for the name and one
// for the id.
std::vector<std::string> checkIngredients(OrderedJson& list) {
  std::vector<std::string> out;
  if (!list.is_array() || list.empty())
    return {"must be a list of ingredient records, with at least one"};
  std::unordered_map<std::string, std::size_t> nameAt, idAt;
  eachRecord(list, "name", out, [&](std::size_t i, OrderedJson& rec, MemberCheck& check) {
    const std::string* name = check.text("name", Need::Required);
    if (name) noteUnique(nameAt, *name, i, "name", check);
    const std::string* id = check.text("id", Need::Optional);
    if (id && isBlank(*id))
      check.problem("\"id\" must not be empty (leave it out to use the name)");
    check.textList("alias", Need::Optional);
    for (const char* key : {"suitable", "unsuitable", "nutrition", "select", "store"})
      check.text(key, Need::Optional);
    if (name && !rec.contains("id")) rec["id"] = *name;
    // Looked up after the default is filled in, so taken-over names compete with written ids: a
    // record named "rice" without an id clashes with another whose id is "rice".
    auto idIt = rec.find("id");
    if (idIt != rec.end() && idIt->is_string())
      noteUnique(idAt, idIt->get<std::string>(), i, "id", check);
  });
  return out;
}

// Takes the table as const because it fills no defaults: each food must state all four amounts
// itself. The foods are the keys of the object, so a problem is named by its food and not by a
// record number.
std::vector<std::string> checkNutrients(const OrderedJson& table) {
  std::vector<std::string> out;
  if (!table.is_object() || table.empty())
    return {"must be an object that maps each food name to its nutrient record, with at least one"};
  for (auto it = table.begin(); it != table.end() && out.size() < kMaxProblems; ++it) {
    std::string where = "food " + inQuotes(it.key());
    if (isBlank(it.key())) {
      out.push_back(where + ": the food name must not be empty");
      continue;
    }
    if (!it->is_object()) {
      out.push_back(where + ": must be an object with \"kcal\", \"p\", \"f\", \"c\"");
      continue;
    }
    MemberCheck check(*it, where, out);
    for (const char* key : {"kcal", "p", "f", "c"}) check.amount(key, Need::Required);
    check.text("src", Need::Optional);
  }
  return out;
}

CatalogueLoad loadCatalogue(const fs::path& folder) {
  struct File {
    const char* name;
    std::vector<std::string> (*check)(OrderedJson&);
    OrderedJson value;
  };
  // checkNutrients takes a const reference and so does not match the pointer type in File. This
  // lambda adapts it, and the unary + below turns it into a plain function pointer, which works
  // only while it captures nothing.
  auto nutrients = [](OrderedJson& t) { return checkNutrients(t); };
  File files[] = {{kRecipesFile, &checkRecipes, {}},
                  {kIngredientsFile, &checkIngredients, {}},
                  {kNutrientsFile, +nutrients, {}}};
  CatalogueLoad load;
  for (File& f : files) {
    fs::path path = folder / f.name;
    auto parsed = readJsonFile(path, load.errors);
    // Goes on to the next file, so one run reports the problems of all three. The error list alone
    // decides below whether to publish, so readJsonFile must have added an error whenever it
    // returns nothing; otherwise an empty value would get through.
    if (!parsed) continue;
    f.value = std::move(*parsed);
    for (std::string& problem : f.check(f.value))
      load.errors.push_back(path.string() + ": " + problem);
  }
  // The values are taken by position, so the order of the files table must stay recipes,
  // ingredients, nutrients. A single problem in one file withholds the whole catalogue.
  if (load.errors.empty())
    load.catalogue =
        Catalogue{std::move(files[0].value), std::move(files[1].value), std::move(files[2].value)};
  return load;
}

namespace {

// Wraps a copy of the value as {"ok": true, member: value}; members keep the order in which they
// are set here.
http::Resource makeCatalogueResource(const char* member, const OrderedJson& value) {
  OrderedJson body = OrderedJson::object();
  body["ok"] = true;
  body[member] = value;
  // Always revalidated: the app downloads at every start and takes 304 when nothing changed.
  return http::Resource(dumpJson(body), "application/json; charset=utf-8", "no-cache", true);
}

}  // namespace

CatalogueHandlers::CatalogueHandlers(const Catalogue& c) {
  // Brotli at full quality takes seconds for a large catalogue: compress the three at once.
  struct Job {
    // Each job writes to its own optional, so the threads need no lock. The jobs live on this
    // constructor's stack, so parallelFor must not return before the last one is done.
    std::optional<http::Resource>* slot;
    const char* member;
    const OrderedJson* value;
  };
  Job jobs[] = {{&recipes_, "list", &c.recipes},
                {&ingredients_, "list", &c.ingredients},
                {&nutrients_, "data", &c.nutrients}};
  parallelFor(std::size(jobs), hardwareThreads(), [&](std::size_t i) {
    jobs[i].slot->emplace(makeCatalogueResource(jobs[i].member, *jobs[i].value));
  });
}

http::Response CatalogueHandlers::serve(const http::Resource& resource,
                                        const http::Request& request) const {
  // The product is tested before the resource sees the request, so a caller naming another product
  // gets the error even when its cached copy is current.
  if (!productAccepted(request)) return http::errorResponse(http::ApiError::UnknownProduct);
  return resource.respond(request);
}

// Dereferenced without a test, here and in the two methods below, because the constructor fills
// all three resources.
http::Response CatalogueHandlers::recipes(const http::Request& r) const {
  return serve(*recipes_, r);
}
http::Response CatalogueHandlers::ingredients(const http::Request& r) const {
  return serve(*ingredients_, r);
}
http::Response CatalogueHandlers::nutrients(const http::Request& r) const {
  return serve(*nutrients_, r);
}

}  // namespace orlune::handlers
