/**
 * The dietary guide ("📖 膳食指南") and the explanation of the recommendations ("🧠 算法说明"):
 * built-in content, replaced by the service configuration's `guideMdHtml` / `algoMdHtml`
 * when those are non-empty texts. Service markup is sanitised before it is inserted
 * (core/serviceMarkup): scripts, event-handler attributes, script addresses and style sheets
 * go; headings, paragraphs, lists, tables, emphasis and the built-in classes (guide-h,
 * guide-src, guide-ol, guide-ul, guide-tbl, guide-tip-strong) stay.
 */
import { html, nothing, type TemplateResult } from 'lit-html';
import { unsafeHTML } from 'lit-html/directives/unsafe-html.js';
import { isPlainObject } from '../../core/guards';

// ---- service overrides -----------------------------------------------------------------

/** An override as held: its text, and that text made safe once the sanitiser has loaded. */
interface Override {
  text: string;
  safe: string | null;
}
const NONE: Readonly<Override> = Object.freeze({ text: '', safe: '' });

let overrides: { guide: Override; algo: Override } = { guide: NONE, algo: NONE };
let sanitising: Promise<void> = Promise.resolve();

/**
 * Holds the two guide members of the service configuration record; called when the
 * configuration arrives. Members that are missing or not texts count as empty. The sanitiser
 * (a module of its own, not part of the tab's code) is loaded only when an override is given;
 * the returned promise settles when both are ready to show.
 */
export function holdGuideOverrides(config: unknown): Promise<void> {
  const c = isPlainObject(config) ? config : {};
  const override = (v: unknown): Override => (typeof v === 'string' && v ? { text: v, safe: null } : NONE);
  const held = { guide: override(c.guideMdHtml), algo: override(c.algoMdHtml) };
  overrides = held;
  if (held.guide === NONE && held.algo === NONE) return (sanitising = Promise.resolve());
  sanitising = import('../../core/serviceMarkup').then(
    ({ sanitizeServiceMarkup }) => {
      for (const o of [held.guide, held.algo]) if (o.safe === null) o.safe = sanitizeServiceMarkup(o.text);
    },
    () => undefined, // not loaded (offline, a new deployment): the built-in content stays
  );
  return sanitising;
}

/** Settles when the overrides held last are ready to show (at once when there are none). */
export const guidesReady = (): Promise<void> => sanitising;

/** The override's safe markup, or the built-in content when there is none or it is not ready. */
function guideContent(override: Override, builtIn: () => TemplateResult): TemplateResult {
  return override.text && override.safe !== null ? html`${unsafeHTML(override.safe)}` : builtIn();
}

export const guideBody = (): TemplateResult => guideContent(overrides.guide, builtInGuide);
export const algoBody = (): TemplateResult => guideContent(overrides.algo, builtInExplanation);

// ---- built-in explanation --------------------------------------------------------------

export function builtInExplanation(): TemplateResult {
  return html`
    <h3 class="guide-h">Orlune · 智能推荐是怎么帮你想的</h3>
    <p>我们按「孩子的阶段 + 体质 + 你的需求 + 营养搭配」来帮你挑菜。下面用大白话说说三块功能。</p>
    <h4>① 三个功能分别怎么用</h4>
    <ul class="guide-ul">
      <li>
        <b>✋ 手动点菜</b>：大概知道想吃啥 → 搜菜名/食材，或点标签缩小范围，列表按体质和你家评分排好，自己挑进本周。
      </li>
      <li>
        <b>🤖 智能荐菜</b>：不确定吃啥 →
        选「想要」（如补脑+水产）、勾掉「不吃」（如禽蛋）、填过敏词（如虾）。直接给一排带「匹配度%」的菜，还写清理由；不满意就点「换一批」翻下一批。
      </li>
      <li><b>⚡ 一键生成整周</b>：懒得一道道挑 → 点一下自动排好一周 7 天，尽量不重样、营养搭配开。</li>
    </ul>
    <h4>② 列表为什么这么排</h4>
    <p>
      我们偷偷看了孩子的身高体重算出一个体质：<b>偏瘦</b>多推滋补/骨骼/补脑；<b>超重</b>多推清热/免疫、少推滋补；同档里孩子以前评分高的排前面。
    </p>
    <h4>③ 「匹配度」怎么来的</h4>
    <p>
      你每选一个「想要」就加分（功效最重、主材次之、形式再次）。<b>匹配度% = 命中的需求比例</b
      >。什么都没选时按体质兜底推，不会空着。
    </p>
    <h4>④ 一键整周为什么「不重样」</h4>
    <p>
      生成时记着本周已用过的主材/功效：今天水产、明天就换肉食，让一周吃得更杂更均衡；再加一点点随机，所以多按几次排出来的会略有不同。
    </p>
    <h4>⑤ 🔄 换一道</h4>
    <p>某道不满意，点换一道 → <b>同类型替换</b>（汤换汤、菜换菜），而且保证本周没出现过。</p>
    <p class="guide-tip-strong">
      💡 小提示：在「手动点菜」里点的筛选条件，也会影响到「一键生成整周」——想让整周完全自由，记得先清掉筛选。
    </p>
  `;
}

// ---- built-in dietary guide ------------------------------------------------------------

const PRINCIPLES = [
  '食物多样，合理搭配（每天≥12种、每周≥25种；谷类200-300g/天，全谷物杂豆50-150g，薯类50-100g）',
  '吃动平衡，健康体重（每周≥5天中强度、累计150分钟；每天6000步）',
  '多吃蔬果、奶类、全谷、大豆（蔬菜≥300g/天深色占1/2；水果200-350g/天；奶≥300ml/天；常食全谷大豆适量坚果）',
  '适量吃鱼禽蛋瘦肉（平均每天120-200g；每周鱼2次/300-500g、蛋300-350g、畜禽肉300-500g；吃蛋不弃蛋黄；优先鱼，少肥肉熏腌肉）',
  '少盐少油，控糖限酒（盐<5g/天；油25-30g/天；添加糖<50g最好<25g；反式脂肪<2g；不喝含糖饮料）',
  '规律进餐，足量饮水（三餐定时定量，每天吃早餐；水1500-1700ml/天）',
  '会烹会选，会看标签',
  '公筷分餐，杜绝浪费',
];

const SCHOOL_AGE_POINTS = [
  '主动参与食物选择和制作，提高营养素养',
  '吃好早餐，合理选择零食，培养健康饮食行为',
  '天天喝奶，足量饮水，不喝含糖饮料，禁止饮酒',
  '多户外活动，少视屏时间，每天60分钟以上中高强度身体活动',
  '定期监测体格发育，保持体重适宜增长',
];

/** One row of the pagoda tables: layer, food, and the daily amount for 6-10, 11-13 and 14-17 years. */
interface PagodaRow {
  layer: string;
  food: string;
  /** The food's name in the 14-17 table when it differs. */
  food1417?: string;
  amounts: readonly [string, string, string];
}

const PAGODA: readonly PagodaRow[] = [
  {
    layer: '1 谷薯',
    food: '谷类（含全谷杂豆30-70g）',
    food1417: '谷类（含全谷杂豆50-100g）',
    amounts: ['150-200g', '225-250g', '250-300g'],
  },
  { layer: '1 谷薯', food: '薯类', amounts: ['25-50g', '25-50g', '50-100g'] },
  { layer: '2 蔬果', food: '蔬菜', amounts: ['≥300g', '400-450g', '450-500g'] },
  { layer: '2 蔬果', food: '水果', amounts: ['150-200g', '200-300g', '300-350g'] },
  { layer: '3 动物', food: '畜禽肉', amounts: ['40g', '50g', '50-75g'] },
  { layer: '3 动物', food: '水产品', amounts: ['40g', '50g', '50-75g'] },
  { layer: '3 动物', food: '蛋类', amounts: ['25-40g', '40-50g', '50g'] },
  { layer: '4 奶豆', food: '奶及奶制品', amounts: ['≥300g（液态奶当量）', '≥300g', '≥300g'] },
  { layer: '4 奶豆', food: '大豆', amounts: ['105g/周', '105g/周', '105-175g/周'] },
  { layer: '4 奶豆', food: '坚果', amounts: ['50g/周', '50-70g/周', '50-70g/周'] },
  { layer: '5 油盐', food: '盐', amounts: ['<4g', '<5g', '<5g'] },
  { layer: '5 油盐', food: '油', amounts: ['20-25g', '25-30g', '25-30g'] },
  { layer: '饮水', food: '白水', amounts: ['800-1000ml/天', '男1300 / 女1100 ml/天', '男1400 / 女1200 ml/天'] },
];

// Bound as text: it holds a "<".
const ACTIVITY_NOTE = '活动量：每天累计≥60分钟中高强度身体活动；每周≥3天高强度+抗阻力+骨健康运动；视屏<2小时/天。';

const PAGODA_TABLES = [
  '6-10 岁（能量 1400-1600 kcal/d）',
  '11-13 岁（能量 1800-2000 kcal/d）',
  '14-17 岁（能量 2000-2400 kcal/d）',
];

/** Table `column` (0: 6-10, 1: 11-13, 2: 14-17); the layer cell spans the rows of its layer. */
function pagodaTable(column: 0 | 1 | 2): TemplateResult {
  return html`
    <table class="guide-tbl">
      <thead>
        <tr>
          <th>层</th>
          <th>食物</th>
          <th>每日推荐</th>
        </tr>
      </thead>
      <tbody>
        ${PAGODA.map((row, i) => {
          const firstOfLayer = i === 0 || PAGODA[i - 1]!.layer !== row.layer;
          const span = PAGODA.filter((r) => r.layer === row.layer).length;
          return html`<tr>
            ${firstOfLayer ? html`<td rowspan=${span}>${row.layer}</td>` : nothing}
            <td>${column === 2 && row.food1417 ? row.food1417 : row.food}</td>
            <td>${row.amounts[column]}</td>
          </tr>`;
        })}
      </tbody>
    </table>
  `;
}

export function builtInGuide(): TemplateResult {
  return html`
    <h3 class="guide-h">Orlune · 膳食指南（推荐量 / 宝塔 / 准则）</h3>
    <p class="guide-src">
      来源：中国营养学会官网 + 公开权威转载（央视/中新网/地方政府）<br />
      注意：以下内容仅作为参考不作为医学依据
    </p>
    <h4>0. 总纲：平衡膳食八准则（2岁以上通用，2022）</h4>
    <ol class="guide-ol">
      ${PRINCIPLES.map((p) => html`<li>${p}</li>`)}
    </ol>
    <h4>1. 《中国学龄儿童膳食指南（2022）》核心推荐（6-18岁）</h4>
    <ul class="guide-ul">
      ${SCHOOL_AGE_POINTS.map((p) => html`<li>${p}</li>`)}
    </ul>
    <p class="guide-tip-strong">早餐硬指标：应包括「谷薯类、蔬菜水果、动物性食物、奶类/大豆/坚果」4类中≥3类。</p>
    <h4>2. 中国学龄儿童平衡膳食宝塔（2022）分龄摄入量</h4>
    ${PAGODA_TABLES.map(
      (title, i) =>
        html`<h5 class="guide-tbl-title">${title}</h5>
          ${pagodaTable(i as 0 | 1 | 2)}`,
    )}
    <p class="guide-tip-strong">${ACTIVITY_NOTE}</p>
  `;
}
