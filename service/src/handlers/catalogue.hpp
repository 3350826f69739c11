// The three catalogues the app downloads: recipes, ingredients and nutrients. Read from
// their folder and checked once at start, then served precompressed from memory.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "core/json.hpp"
#include "http/message.hpp"
#include "http/resource.hpp"

namespace orlune::handlers {

// The catalogue files inside the catalogue folder.
inline constexpr const char* kRecipesFile = "recipes.json";
inline constexpr const char* kIngredientsFile = "ingredients.json";
inline constexpr const char* kNutrientsFile = "nutrients.json";

// Stage keys a dish may name in `stage`.
inline constexpr std::string_view kStageKeys[] = {"3-6", "6-12", "12-15", "15-18"};

// Each check looks at a parsed file, fills the defaults the app relies on (`tags` and
// `allergy` as empty lists, an ingredient's `id` from its `name`) and returns one line per
// problem, naming the record: `record 3 (id "hg003"): "meal" must be "breakfast" or
// "dinner", not "lunch"`. No lines means the file can be published.
std::vector<std::string> checkRecipes(OrderedJson& list);
std::vector<std::string> checkIngredients(OrderedJson& list);
std::vector<std::string> checkNutrients(const OrderedJson& table);

struct Catalogue {
  OrderedJson recipes;      // array
  OrderedJson ingredients;  // array
  OrderedJson nutrients;    // object, in file order
};

struct CatalogueLoad {
  std::optional<Catalogue> catalogue;
  std::vector<std::string> errors;  // each begins with the file's path
};

// Reads, parses and checks the three files of `folder`.
CatalogueLoad loadCatalogue(const std::filesystem::path& folder);

// The answers of "/api/recipes", "/api/ingredients" and "/api/nutrients":
// {"ok":true,"list":[…]} and {"ok":true,"data":{…}}.
class CatalogueHandlers {
 public:
  explicit CatalogueHandlers(const Catalogue& catalogue);

  http::Response recipes(const http::Request& request) const;
  http::Response ingredients(const http::Request& request) const;
  http::Response nutrients(const http::Request& request) const;

 private:
  http::Response serve(const http::Resource& resource, const http::Request& request) const;
  std::optional<http::Resource> recipes_, ingredients_, nutrients_;  // always set
};

}  // namespace orlune::handlers
