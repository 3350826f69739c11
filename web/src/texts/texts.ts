import { isPlainObject } from '../core/guards';

/**
 * The built-in interface texts. The service's text configuration may replace any of them at
 * run time; views read single texts from `currentTexts()` when they draw.
 */

export interface TourEntry {
  title: string;
  text: string;
}

export interface TextSet {
  brand: { logo: string; name: string };
  shareWatermark: string;
  dataMgmtNotice: string;
  footer: string;
  footerHtml: string;
  guide: {
    welcomeSub: string;
    step2Sub: string;
    step3Sub: string;
    doneSub: string;
    demoSampleTitle: string;
    demoSampleDesc: string;
    demoBlankTitle: string;
    demoBlankDesc: string;
  };
  tour: TourEntry[];
  alarmHint: string;
  rateHint: string;
  settingsHint: string;
  pomodoro: string[];
  readEmpty: string;
  planEmpty: string;
  seo: {
    title: string;
    description: string;
    keywords: string;
    ogTitle: string;
    ogDescription: string;
    ogImage: string;
  };
}

export const BUILTIN_TEXTS: Readonly<TextSet> = Object.freeze({
  brand: { logo: './assets/icons/logo.png', name: 'Orlune' },
  shareWatermark: 'Orlune · 你的成长助手',
  dataMgmtNotice:
    '导出备份本机用户内容（日程/任务/闹钟/打卡/阅读/里程碑/阅读计划/万能计划/计划日志/个人档案/食谱）；导入会用备份覆盖当前同名数据。' +
    '学伴专注记录不在备份文件中，登录账号后随云端副本一起恢复。',
  footer: 'Orlune · 数据保存在本浏览器（设置与记录）',
  footerHtml: '',
  guide: {
    welcomeSub: '专为中国父母打造的养育成长助手！',
    step2Sub: '这些信息会显示在标题栏，可随时修改。',
    step3Sub: '一键载入示例数据，也可从空白开始。',
    doneSub: '准备好啦，开启功能引导。',
    demoSampleTitle: '示例数据',
    demoSampleDesc: '通过一套演示数据熟悉所有功能模块，可随时一键清空。',
    demoBlankTitle: '空白数据',
    demoBlankDesc: '从零开始，所有模块留空，由你自己慢慢添加。',
  },
  tour: [
    { title: '设置项目', text: '个人档案，作息表，每日任务，闹钟，短期目标，阅读计划，万能计划' },
    {
      title: '今日一览',
      text: '置顶目标醒目倒计时。作息表一键加闹钟。打卡自动统计本周完成率。短期目标时刻提醒。',
    },
    {
      title: '膳食助手',
      text: '智能推荐一周食谱。膳食指南、营养查询、BMI记录、海量菜单食材。打分选出最爱菜品。',
    },
    { title: '学伴专注', text: '陪伴孩子一起专注。设好时间自动走番茄钟，生成有评分的陪伴记录。' },
    { title: '万能计划', text: '有独立的阅读计划与阅读记录，还有通用的万能计划。' },
    { title: '一键打印', text: '勾选模块生成带姓名、格式统一的打印稿，方便贴墙上。' },
    {
      title: '数据管理',
      text: '导出备份数据到本地；导入覆盖当前同名数据。恢复示例数据可根据示例熟悉功能。一键清空则回到空白状态，使用前请备份。',
    },
    { title: '时光机', text: '按年按月记录每一次重要节点与成就。' },
    { title: '我的', text: '个性化设置与账号相关功能全在这里。' },
  ],
  alarmHint: '📱 今日作息表中可一键添加闹钟',
  rateHint: '完成率 ≥80% 优秀 · 60%-80% 良好 · <60% 需要调整节奏',
  settingsHint: '设置说明：所有改动自动保存，刷新不丢。',
  pomodoro: [
    '专注25分钟，休息5分钟，循环进行',
    '把手机/平板放远一点',
    '休息时起来动一动、喝口水、看看远处',
    '一天完成 4 个番茄就非常棒啦！',
  ],
  readEmpty: '让读完的书越来越多吧，加油！📖',
  planEmpty: '让起达成的计划越来越多吧！🎯',
  seo: {
    title: 'Orlune - 家长的养育成长助手',
    description: 'Orlune 帮家长安排孩子的作息、打卡每日任务、规划一周食谱、记录身高体重与阅读成长，数据保存在本机。',
    keywords: '养育,作息表,打卡,食谱,成长记录,阅读计划,番茄钟,家长助手',
    ogTitle: 'Orlune orlune',
    ogDescription: '家长的养育成长助手：作息、打卡、食谱、阅读与成长记录。',
    ogImage: './assets/icons/icon-512.png',
  },
}) as TextSet;

/**
 * Merges an override into a default: arrays and non-objects of the override replace whole,
 * objects merge member by member. merge({a:{b:1,c:2}}, {a:{c:3}}) → {a:{b:1,c:3}};
 * merge({tour:[1,2,3]}, {tour:[9]}) → {tour:[9]}; merge({a:1}, {a:null}) → {a:null}.
 * A member named "__proto__" in the override is an ordinary member of the result, never its
 * prototype.
 */
export function mergeTexts(base: unknown, override: unknown): unknown {
  if (Array.isArray(override)) return override;
  if (isPlainObject(base) && isPlainObject(override)) {
    const out: Record<string, unknown> = { ...base };
    for (const key of Object.keys(override)) {
      const value = mergeTexts(Object.hasOwn(base, key) ? base[key] : undefined, override[key]);
      Object.defineProperty(out, key, { value, enumerable: true, writable: true, configurable: true });
    }
    return out;
  }
  return override;
}

function deepFreeze<T>(value: T): T {
  if (typeof value === 'object' && value !== null && !Object.isFrozen(value)) {
    Object.freeze(value);
    for (const member of Object.values(value)) deepFreeze(member);
  }
  return value;
}

let override: unknown = null;
let current: TextSet | null = null;

/** Holds the service's override set (null: none). */
export function setTextOverride(texts: unknown): void {
  override = texts ?? null;
  current = null;
}

/**
 * The current text set: the built-in set merged with the override when one is held. The set
 * is shared and frozen; members an override left out or gave another type are as it gave
 * them (null, a number…), so views read single texts through the getters below.
 */
export function currentTexts(): TextSet {
  if (!current) {
    const base = JSON.parse(JSON.stringify(BUILTIN_TEXTS)) as TextSet;
    current = deepFreeze((override == null ? base : mergeTexts(base, override)) as TextSet);
  }
  return current;
}

/** A configured value as text: texts as they are, numbers written out, anything else empty. */
export const textOf = (value: unknown): string =>
  typeof value === 'string' ? value : typeof value === 'number' && Number.isFinite(value) ? String(value) : '';

/** A member of a configured record, or undefined when the value is no record or lacks it. */
export const member = (record: unknown, key: string): unknown =>
  isPlainObject(record) && Object.hasOwn(record, key) ? record[key] : undefined;

export type GuideTexts = TextSet['guide'];

/**
 * The first-run guide's texts. Subtitles are as configured (empty when missing); a choice
 * card's title or description configured empty or missing keeps the built-in one.
 */
export function guideTexts(): GuideTexts {
  const guide = member(currentTexts(), 'guide');
  const builtIn = BUILTIN_TEXTS.guide;
  const sub = (key: keyof GuideTexts) => textOf(member(guide, key));
  const card = (key: keyof GuideTexts) => textOf(member(guide, key)) || builtIn[key];
  return {
    welcomeSub: sub('welcomeSub'),
    step2Sub: sub('step2Sub'),
    step3Sub: sub('step3Sub'),
    doneSub: sub('doneSub'),
    demoSampleTitle: card('demoSampleTitle'),
    demoSampleDesc: card('demoSampleDesc'),
    demoBlankTitle: card('demoBlankTitle'),
    demoBlankDesc: card('demoBlankDesc'),
  };
}

/** The brand: name and logo address as configured (empty texts when missing). */
export function brandTexts(): { name: string; logo: string } {
  const brand = member(currentTexts(), 'brand');
  return { name: textOf(member(brand, 'name')), logo: textOf(member(brand, 'logo')) };
}

/** The share cards' watermark: the configured text when it is a non-empty text, else the built-in one. */
export function shareWatermark(): string {
  return textOf(currentTexts().shareWatermark) || BUILTIN_TEXTS.shareWatermark;
}

/** The companion's tips, one text per entry (none when the configured value is not a list). */
export function pomodoroTips(): string[] {
  const tips: unknown = currentTexts().pomodoro;
  return Array.isArray(tips) ? tips.map(textOf).filter((t) => t !== '') : [];
}

/** The empty-state line of the finished books or the reached plans: configured, else built-in. */
export function emptyText(kind: 'readEmpty' | 'planEmpty'): string {
  return textOf(currentTexts()[kind]) || BUILTIN_TEXTS[kind];
}
