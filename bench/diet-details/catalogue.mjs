// A generated catalogue of the size the diet benchmarks use: 10,000 recipes and 2,000
// ingredients (names of one to four characters drawn from a small alphabet, so that names
// overlap as real ones do: 鸡, 鸡蛋, 鸡蛋黄), with aliases, tags of the four facet groups and
// ingredient lines that mention several ingredients. Deterministic for a given seed.

const ALPHABET = '鸡鸭鱼虾蟹蛋肉猪牛羊豆腐菜瓜果米面粉葱姜蒜椒盐糖油醋酱茄番薯芋藕笋菇耳木枣莲桂圆杏仁核桃芝麻花生玉黄白红黑绿青紫香甜酸辣小大嫩老排骨里脊翅腿胸';
const MAIN = ['水产', '肉食', '禽蛋', '菌豆', '蔬果', '谷物'];
const EFFECT = ['补脑益智', '骨骼发育', '健脾开胃', '清肝明目', '安神助眠', '增强免疫', '清热解暑', '滋补养身'];
const FORM = ['汤', '羹', '粥', '主食面点', '点心小吃', '药膳', '饮品'];
const METHOD = ['炒', '拌', '烧', '蒸', '煮', '酱', '卤', '炸', '烤', '干锅', '火锅'];
const STAGES = ['3-6', '6-12', '12-15', '15-18'];

function mulberry32(seed) {
  let a = seed | 0;
  return () => {
    a = (a + 1831565813) | 0;
    let t = Math.imul(a ^ (a >>> 15), a | 1);
    t = (t + Math.imul(t ^ (t >>> 7), t | 61)) ^ t;
    return ((t ^ (t >>> 14)) >>> 0) / 4294967296;
  };
}

export function generateCatalogue({ recipes = 10000, ingredients = 2000, seed = 7 } = {}) {
  const rnd = mulberry32(seed);
  const int = (n) => Math.floor(rnd() * n);
  const pick = (list) => list[int(list.length)];
  const some = (list, max) => {
    const out = new Set();
    const n = 1 + int(max);
    while (out.size < n) out.add(pick(list));
    return [...out];
  };
  const word = (len) => Array.from({ length: len }, () => pick(ALPHABET)).join('');

  const names = new Set();
  const ingList = [];
  while (ingList.length < ingredients) {
    const name = word(1 + Math.min(3, int(4) + (ingList.length > 60 ? 1 : 0)));
    if (names.has(name)) continue;
    names.add(name);
    const alias = [];
    for (let a = int(3); a > 0; a--) alias.push(word(2 + int(3)));
    ingList.push({
      id: 'ing' + ingList.length,
      name,
      alias,
      suitable: '一般人群均可食用',
      unsuitable: '过敏者慎食',
      nutrition: '富含蛋白质与多种维生素。\n适量食用。',
      select: '挑选新鲜的',
      store: '冷藏保存',
    });
  }

  const list = [];
  for (let i = 0; i < recipes; i++) {
    const meal = rnd() < 0.3 ? 'breakfast' : 'dinner';
    const lines = Array.from({ length: 4 + int(9) }, () => pick(ingList).name + (1 + int(300)) + 'g');
    const recipe = {
      id: 'r' + i,
      name: word(2) + pick(METHOD) + word(2),
      meal,
      stage: some(STAGES, 3),
      type: meal === 'dinner' && rnd() < 0.2 ? 'soup' : 'dish',
      tags: [...some(MAIN, 2), ...some(EFFECT, 2), pick(FORM), pick(METHOD)],
      allergy: rnd() < 0.2 ? [pick(['虾', '花生', '鸡蛋', '牛奶'])] : [],
      ingredients: lines,
      steps: Array.from({ length: 3 + int(5) }, (_, s) => `第${s + 1}步：处理食材，小火慢炖${1 + int(30)}分钟。`),
      timeTag: 10 + int(50) + '分钟',
      tips: rnd() < 0.5 ? '少盐少油。\n趁热吃。' : '',
    };
    list.push(recipe);
    // Every twentieth main dish comes with a side dish cooked alongside.
    if (meal === 'dinner' && i % 20 === 0) {
      list.push({ ...recipe, id: 'r' + i + 's', name: recipe.name + '配菜', isSide: true, partner: recipe.id, tags: [] });
      i++;
    }
  }

  const nutrients = {};
  for (const ing of ingList) nutrients[ing.name] = { kcal: 50 + int(400), p: int(30), f: int(20), c: int(80), src: '生成数据' };
  return { recipes: list, ingredients: ingList, nutrients };
}
