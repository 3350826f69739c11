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
  // The feature tour's nine steps are filled in with the tour itself.
  tour: [],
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
 * objects merge member by member. merge({a:{b:1,c:2}}, {a:{c:3}}) → {a:{b:1,c:3}}.
 */
export function mergeTexts(base: unknown, override: unknown): unknown {
  if (Array.isArray(override)) return override;
  if (isPlainObject(base) && isPlainObject(override)) {
    const out: Record<string, unknown> = { ...base };
    for (const key of Object.keys(override)) out[key] = mergeTexts(base[key], override[key]);
    return out;
  }
  return override;
}

let override: unknown = null;

/** Holds the service's override set (null: none). */
export function setTextOverride(texts: unknown): void {
  override = texts ?? null;
}

/** The current text set: the built-in set merged with the override when one is held. */
export function currentTexts(): TextSet {
  const base = JSON.parse(JSON.stringify(BUILTIN_TEXTS)) as TextSet;
  return override == null ? base : (mergeTexts(base, override) as TextSet);
}
