// The catalogue files are checked at start; each problem names the record and what is wrong.
#include <gtest/gtest.h>

#include <filesystem>

#include "handlers/catalogue.hpp"

namespace orlune::handlers {
namespace {

OrderedJson goodRecipe(const char* id, const char* meal = "dinner") {
  return OrderedJson{{"id", id},          {"name", "番茄炒蛋"},           {"meal", meal},
                     {"stage", {"6-12"}}, {"ingredients", {"番茄 2 个"}}, {"steps", {"炒。"}}};
}

std::string joined(const std::vector<std::string>& lines) {
  std::string all;
  for (const auto& l : lines) all += l + "\n";
  return all;
}

TEST(RecipeCheck, NamesTheRecordAndTheFault) {
  struct Case {
    const char* what;
    std::function<void(OrderedJson&)> spoil;  // applied to a list of hg001 (dinner), hg002 (dinner)
    const char* expected;
  } cases[] = {
      {"bad meal", [](OrderedJson& l) { l[1]["meal"] = "lunch"; },
       "record 2 (id \"hg002\"): \"meal\" must be \"breakfast\" or \"dinner\", not \"lunch\""},
      {"duplicate id", [](OrderedJson& l) { l[1]["id"] = "hg001"; },
       "record 2 (id \"hg001\"): the id is used by record 1 as well"},
      {"missing name", [](OrderedJson& l) { l[0].erase("name"); },
       "record 1 (id \"hg001\"): \"name\" is missing"},
      {"blank name", [](OrderedJson& l) { l[0]["name"] = " \u3000"; },
       "\"name\" must not be empty"},
      {"unknown stage",
       [](OrderedJson& l) {
         l[0]["stage"] = {"6-12", "7-9"};
       },
       "\"stage\" holds \"7-9\""},
      {"stage as text", [](OrderedJson& l) { l[0]["stage"] = "6-12"; },
       "\"stage\" must be a list of texts"},
      {"dinner for no stage", [](OrderedJson& l) { l[0]["stage"] = OrderedJson::array(); },
       "a main-meal dish needs at least one stage"},
      {"steps not texts",
       [](OrderedJson& l) {
         l[0]["steps"] = {"切。", 3};
       },
       "\"steps\" item 2 must be a text"},
      {"no ingredients", [](OrderedJson& l) { l[0].erase("ingredients"); },
       "\"ingredients\" is missing"},
      {"tags not a list", [](OrderedJson& l) { l[0]["tags"] = "汤"; },
       "\"tags\" must be a list of texts"},
      {"isSide not boolean", [](OrderedJson& l) { l[0]["isSide"] = "yes"; },
       "\"isSide\" must be true or false"},
      {"side without partner", [](OrderedJson& l) { l[1]["isSide"] = true; },
       "needs the id of its dish in \"partner\""},
      {"partner unknown",
       [](OrderedJson& l) {
         l[1]["isSide"] = true;
         l[1]["partner"] = "hg999";
       },
       "record 2 (id \"hg002\"): \"partner\" names \"hg999\", which is no recipe's id"},
      {"own partner",
       [](OrderedJson& l) {
         l[1]["isSide"] = true;
         l[1]["partner"] = "hg002";
       },
       "cannot be its own partner"},
      {"partner only for sides", [](OrderedJson& l) { l[1]["partner"] = "hg001"; },
       "\"partner\" is only for side dishes"},
      {"record not object", [](OrderedJson& l) { l[1] = "hg002"; }, "record 2: must be an object"},
  };
  for (const auto& c : cases) {
    OrderedJson list = {goodRecipe("hg001"), goodRecipe("hg002")};
    c.spoil(list);
    std::string problems = joined(checkRecipes(list));
    EXPECT_NE(problems.find(c.expected), std::string::npos) << c.what << ":\n" << problems;
  }
}

TEST(RecipeCheck, AcceptsGoodRecordsAndFillsListDefaults) {
  OrderedJson side = goodRecipe("hg003");
  side["isSide"] = true;
  side["partner"] = "hg002";  // a side may come before or after its dish
  side.erase("stage");
  OrderedJson breakfast = goodRecipe("hg001", "breakfast");
  breakfast["stage"] = OrderedJson::array();  // breakfasts are offered to every stage
  OrderedJson list = {breakfast, side, goodRecipe("hg002")};
  EXPECT_EQ(joined(checkRecipes(list)), "");
  EXPECT_EQ(list[0]["tags"], OrderedJson::array());
  EXPECT_EQ(list[0]["allergy"], OrderedJson::array());
  EXPECT_EQ(list[1]["partner"], "hg002");
}

TEST(RecipeCheck, EmptyOrWrongTopLevelIsRefused) {
  for (OrderedJson bad : {OrderedJson::array(), OrderedJson::object(), OrderedJson("x")})
    EXPECT_FALSE(checkRecipes(bad).empty()) << bad.dump();
}

TEST(RecipeCheck, StopsAfterTwentyProblems) {
  OrderedJson list = OrderedJson::array();
  for (int i = 0; i < 100; ++i) list.push_back(OrderedJson{{"id", "x"}});
  auto problems = checkRecipes(list);
  EXPECT_GE(problems.size(), 20u);
  EXPECT_LT(problems.size(), 30u);
}

TEST(IngredientCheck, NamesAreUniqueAndIdsDefaultToNames) {
  OrderedJson list = {{{"name", "鸡蛋"}, {"id", "egg"}, {"alias", {"蛋"}}}, {{"name", "番茄"}}};
  EXPECT_EQ(joined(checkIngredients(list)), "");
  EXPECT_EQ(list[1]["id"], "番茄");

  struct Case {
    OrderedJson list;
    const char* expected;
  } cases[] = {
      {{{{"name", "鸡蛋"}}, {{"name", "鸡蛋"}}},
       "record 2 (name \"鸡蛋\"): the name is used by record 1 as well"},
      {{{{"name", "鸡蛋"}}, {{"name", "蛋"}, {"id", "鸡蛋"}}},
       "record 2 (name \"蛋\"): the id is used by record 1 as well"},
      {{{{"name", "鸡蛋"}, {"alias", "蛋"}}}, "\"alias\" must be a list of texts"},
      {{{{"name", "鸡蛋"}, {"store", 4}}}, "\"store\" must be a text"},
      {{{{"name", "鸡蛋"}, {"id", ""}}}, "\"id\" must not be empty"},
      {{{{"alias", {"蛋"}}}}, "record 1: \"name\" is missing"},
  };
  for (auto& c : cases) {
    std::string problems = joined(checkIngredients(c.list));
    EXPECT_NE(problems.find(c.expected), std::string::npos) << c.expected << "\n" << problems;
  }
}

TEST(NutrientCheck, AmountsAreNumbersOrNull) {
  OrderedJson good = {
      {"鸡蛋", {{"kcal", 139}, {"p", 13.1}, {"f", 8.6}, {"c", 2.4}, {"src", "表"}}},
      {"菜心", {{"kcal", nullptr}, {"p", nullptr}, {"f", nullptr}, {"c", nullptr}}}};
  EXPECT_EQ(joined(checkNutrients(good)), "");
  struct Case {
    OrderedJson table;
    const char* expected;
  } cases[] = {
      {{{"鸡蛋", {{"kcal", "139"}, {"p", 1}, {"f", 1}, {"c", 1}}}},
       "food \"鸡蛋\": \"kcal\" must be a number of at least 0"},
      {{{"鸡蛋", {{"kcal", -1}, {"p", 1}, {"f", 1}, {"c", 1}}}},
       "\"kcal\" must be a number of at least 0"},
      {{{"鸡蛋", {{"kcal", 1}, {"p", 1}, {"f", 1}}}}, "food \"鸡蛋\": \"c\" is missing"},
      {{{"鸡蛋", 139}}, "food \"鸡蛋\": must be an object"},
      {{{"", {{"kcal", 1}, {"p", 1}, {"f", 1}, {"c", 1}}}}, "the food name must not be empty"},
      {OrderedJson::array(), "must be an object that maps each food name"},
  };
  for (auto& c : cases) {
    std::string problems = joined(checkNutrients(c.table));
    EXPECT_NE(problems.find(c.expected), std::string::npos) << c.expected << "\n" << problems;
  }
}

TEST(CatalogueLoad, ReadsTheFixtureFolderAndKeepsTheNutrientOrder) {
  CatalogueLoad load = loadCatalogue(std::filesystem::path(ORLUNE_SERVICE_FIXTURES) / "catalogue");
  ASSERT_TRUE(load.catalogue) << joined(load.errors);
  std::vector<std::string> foods;
  for (auto it = load.catalogue->nutrients.begin(); it != load.catalogue->nutrients.end(); ++it)
    foods.push_back(it.key());
  EXPECT_EQ(foods, (std::vector<std::string>{"鸡蛋", "番茄", "小米", "菜心"}));
}

TEST(CatalogueLoad, AMissingFolderNamesEachFile) {
  CatalogueLoad load = loadCatalogue("/nonexistent/catalogue");
  EXPECT_FALSE(load.catalogue);
  std::string all = joined(load.errors);
  for (const char* file : {"recipes.json: cannot be read", "ingredients.json: cannot be read",
                           "nutrients.json: cannot be read"})
    EXPECT_NE(all.find(file), std::string::npos) << all;
}

}  // namespace
}  // namespace orlune::handlers
