#!/usr/bin/env node
// Builds recipes.json and ingredients.json from the hand-written sources in data/.
//
//   node service/catalogue/tools/build-catalogue.mjs          write both files
//   node service/catalogue/tools/build-catalogue.mjs --check  only parse and report
//
// Recipe source (data/recipes-*.txt), one block per dish:
//   @hg008 小米南瓜粥 | b | 全 | 谷物 蔬果 健脾开胃 粥 煮 | 40分钟
//   = 小米 60克；南瓜 150克
//   > a cooking step (one line each, in order)
//   ? a tip line (several lines are kept as separate lines)
//   ! extra allergy words, when the ingredient lines do not reveal them
// The meal field is b (breakfast), d (main meal), s (main-meal soup) or side:hgNNN
// (a side dish cooked with hgNNN). The stage field is 全 (all stages), 6+ , 12+ or a
// list of stage keys. Allergy words are derived from the ingredient records.
//
// Ingredient source (data/ingredients-*.txt), one block per ingredient:
//   @鸡蛋 | 鸡子 柴鸡蛋 | 鸡蛋          name | aliases | allergy words it brings
//   适 … / 忌 … / 营 … / 选 … / 存 …   the five texts
// Ingredient ids are "ig" + three digits in source order: append new entries at the end
// of the last file so that existing ids stay put.

import { readFileSync, readdirSync, writeFileSync } from 'node:fs';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';

const here = dirname(fileURLToPath(import.meta.url));
const dataDir = join(here, 'data');
const outDir = join(here, '..');

export const STAGES = ['3-6', '6-12', '12-15', '15-18'];
export const FACETS = {
  主材: ['水产', '肉食', '禽蛋', '菌豆', '蔬果', '谷物'],
  功效: ['补脑益智', '骨骼发育', '健脾开胃', '清肝明目', '安神助眠', '增强免疫', '清热解暑', '滋补养身'],
  形式: ['汤', '羹', '粥', '主食面点', '点心小吃', '药膳', '饮品'],
  烹饪方式: ['炒', '拌', '烧', '蒸', '煮', '酱', '卤', '炸', '烤', '干锅', '火锅'],
};
const VOCAB = new Set(Object.values(FACETS).flat());
// Allergy words, in the order a dish lists them.
export const ALLERGY_ORDER = ['鸡蛋', '牛奶', '虾', '蟹', '鱼', '贝类', '花生', '坚果', '芝麻', '大豆', '小麦'];
const STAGE_SHORT = { 全: STAGES, '6+': STAGES.slice(1), '12+': STAGES.slice(2) };

const errors = [];
const fail = (where, msg) => errors.push(`${where}: ${msg}`);

function sourceFiles(prefix) {
  return readdirSync(dataDir)
    .filter((f) => f.startsWith(prefix) && f.endsWith('.txt'))
    .sort()
    .map((f) => ({ file: f, text: readFileSync(join(dataDir, f), 'utf8') }));
}

function blocks(file, text) {
  const out = [];
  let cur = null;
  text.split('\n').forEach((raw, i) => {
    const line = raw.trim();
    if (!line || line.startsWith('#')) return;
    if (line.startsWith('@')) {
      cur = { where: `${file}:${i + 1}`, head: line.slice(1), lines: [] };
      out.push(cur);
    } else if (!cur) {
      fail(`${file}:${i + 1}`, 'text before the first @ block');
    } else {
      cur.lines.push(line);
    }
  });
  return out;
}

function parseIngredients() {
  const list = [];
  const allergens = new Map();
  const seenNames = new Map();
  const keys = { 适: 'suitable', 忌: 'unsuitable', 营: 'nutrition', 选: 'select', 存: 'store' };
  for (const { file, text } of sourceFiles('ingredients-')) {
    for (const b of blocks(file, text)) {
      const [name, alias = '', allergy = ''] = b.head.split('|').map((s) => s.trim());
      const rec = {
        id: `ig${String(list.length + 1).padStart(3, '0')}`,
        name,
        alias: alias.split(/\s+/).filter(Boolean),
        suitable: '',
        unsuitable: '',
        nutrition: '',
        select: '',
        store: '',
      };
      for (const line of b.lines) {
        const key = keys[line[0]];
        if (!key) fail(b.where, `unknown line "${line.slice(0, 12)}"`);
        else rec[key] = rec[key] ? `${rec[key]}\n${line.slice(1).trim()}` : line.slice(1).trim();
      }
      for (const k of Object.values(keys)) if (!rec[k]) fail(b.where, `${name} lacks ${k}`);
      for (const t of [name, ...rec.alias]) {
        if (seenNames.has(t)) fail(b.where, `"${t}" is already a name or alias of ${seenNames.get(t)}`);
        seenNames.set(t, name);
      }
      list.push(rec);
      allergens.set(rec.id, allergy.split(/\s+/).filter(Boolean));
    }
  }
  return { list, allergens };
}

// Longest-first literal matching, as the dish view links ingredient names.
function linker(ingredients) {
  const entries = [];
  for (const g of ingredients) for (const t of [g.name, ...g.alias]) if (t) entries.push({ t, id: g.id });
  entries.sort((a, b) => b.t.length - a.t.length);
  return (line) => {
    const found = [];
    for (let i = 0; i < line.length; ) {
      const e = entries.find((x) => line.startsWith(x.t, i));
      if (e) {
        found.push(e.id);
        i += e.t.length;
      } else i += 1;
    }
    return found;
  };
}

function parseRecipes(link, allergens) {
  const list = [];
  for (const { file, text } of sourceFiles('recipes-')) {
    for (const b of blocks(file, text)) {
      const [idName, mealCode, stageText, tagText, timeTag = ''] = b.head.split('|').map((s) => s.trim());
      const m = /^(hg\d{3})\s+(.+)$/.exec(idName);
      if (!m) {
        fail(b.where, `bad head "${b.head}"`);
        continue;
      }
      const rec = { id: m[1], name: m[2] };
      if (mealCode === 'b') rec.meal = 'breakfast';
      else if (mealCode === 'd' || mealCode === 's') rec.meal = 'dinner';
      else if (/^side:hg\d{3}$/.test(mealCode)) rec.meal = 'dinner';
      else fail(b.where, `bad meal "${mealCode}"`);
      rec.stage = STAGE_SHORT[stageText] ?? stageText.split(/\s+/);
      for (const s of rec.stage) if (!STAGES.includes(s)) fail(b.where, `bad stage "${s}"`);
      rec.type = mealCode === 's' ? 'soup' : 'dish';
      rec.isSide = mealCode.startsWith('side:');
      if (rec.isSide) rec.partner = mealCode.slice(5); // only side dishes carry a partner
      rec.tags = tagText.split(/\s+/).filter(Boolean);
      for (const t of rec.tags) if (!VOCAB.has(t)) fail(b.where, `tag "${t}" is not a facet value`);
      const extra = [];
      rec.ingredients = [];
      rec.steps = [];
      const tips = [];
      for (const line of b.lines) {
        const body = line.slice(1).trim();
        if (line[0] === '=') rec.ingredients.push(...body.split('；').map((s) => s.trim()).filter(Boolean));
        else if (line[0] === '>') rec.steps.push(body);
        else if (line[0] === '?') tips.push(body);
        else if (line[0] === '!') extra.push(...body.split(/\s+/));
        else fail(b.where, `unknown line "${line.slice(0, 12)}"`);
      }
      const allergy = new Set();
      for (const line of rec.ingredients) {
        const ids = link(line);
        if (!ids.length) fail(b.where, `${rec.id} line "${line}" names no known ingredient`);
        for (const id of ids) for (const a of allergens.get(id)) allergy.add(a);
      }
      for (const a of extra) allergy.add(a);
      for (const a of allergy) if (!ALLERGY_ORDER.includes(a)) fail(b.where, `unknown allergy word "${a}"`);
      rec.allergy = ALLERGY_ORDER.filter((a) => allergy.has(a));
      rec.image = '';
      rec.timeTag = timeTag;
      rec.tips = tips.join('\n');
      if (rec.steps.length < 2) fail(b.where, `${rec.id} has fewer than two steps`);
      list.push(rec);
    }
  }
  list.sort((a, b) => a.id.localeCompare(b.id));
  return list;
}

function report(recipes, ingredients) {
  const dinners = recipes.filter((r) => r.meal === 'dinner' && !r.isSide);
  const lines = [
    `recipes ${recipes.length}: breakfast ${recipes.filter((r) => r.meal === 'breakfast').length}, ` +
      `main ${dinners.length} (soups ${dinners.filter((r) => r.type === 'soup').length}), ` +
      `sides ${recipes.filter((r) => r.isSide).length}`,
    `main dishes per stage: ${STAGES.map((s) => `${s}=${dinners.filter((r) => r.stage.includes(s)).length}`).join(' ')}`,
    `ingredients ${ingredients.length}`,
  ];
  for (const [group, values] of Object.entries(FACETS)) {
    lines.push(`${group}: ${values.map((v) => `${v}${recipes.filter((r) => r.tags.includes(v)).length}`).join(' ')}`);
  }
  const ids = new Set();
  for (const r of recipes) {
    if (ids.has(r.id)) fail(r.id, 'duplicate id');
    ids.add(r.id);
  }
  return lines.join('\n');
}

/** Parses the sources; returns both catalogues, a summary and every problem found. */
export function buildCatalogue() {
  errors.length = 0;
  const { list: ingredients, allergens } = parseIngredients();
  const recipes = parseRecipes(linker(ingredients), allergens);
  const summary = report(recipes, ingredients);
  return { recipes, ingredients, summary, errors: [...errors] };
}

/** The text of a published catalogue file. */
export const fileText = (value) => `${JSON.stringify(value, null, 1)}\n`;

if (process.argv[1] && fileURLToPath(import.meta.url) === process.argv[1]) {
  const { recipes, ingredients, summary, errors: problems } = buildCatalogue();
  console.log(summary);
  if (problems.length) {
    console.error(problems.join('\n'));
    console.error(`${problems.length} problem(s)`);
    process.exit(1);
  }
  if (!process.argv.includes('--check')) {
    writeFileSync(join(outDir, 'recipes.json'), fileText(recipes));
    writeFileSync(join(outDir, 'ingredients.json'), fileText(ingredients));
    console.log('wrote recipes.json and ingredients.json');
  }
}
