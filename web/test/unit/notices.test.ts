import { describe, expect, it } from 'vitest';
import { feedbackLabel, noticeList, toFeedback } from '../../src/notices/api';

describe('feedback state label', () => {
  it.each([
    ['approved', false, '已采纳', 'mi-approved'],
    ['approved', true, '已采纳', 'mi-approved'],
    ['rejected', true, '已回复', 'mi-replied'],
    ['pending', true, '已回复', 'mi-replied'],
    ['rejected', false, '未通过', 'mi-rejected'],
    ['pending', false, '待处理', 'mi-pending'],
    ['', false, '待处理', 'mi-pending'],
  ])('status %s, replied %s → %s', (status, replied, label, className) => {
    expect(feedbackLabel({ status, replied })).toEqual({ text: label, className });
  });

  it('reads a feedback only from a record; replied only when true', () => {
    expect(toFeedback(null)).toBeNull();
    expect(toFeedback('x')).toBeNull();
    expect(toFeedback({ status: 'approved', replied: 'yes', content: 7 })).toEqual({
      status: 'approved',
      replied: false,
      content: '7',
      reply: '',
    });
  });
});

describe('notice list of an answer', () => {
  it('keeps usable members, ids as text, the date part of createdAt', () => {
    const list = noticeList({
      list: [
        { id: 12, title: '公告', createdAt: '2026-12-14T09:30:00Z', body: '正文' },
        { id: 'n-3', title: 5, bodyHtml: '<b>x</b>' },
        { title: '没有 id' },
        null,
        'text',
      ],
    });
    expect(list).toEqual([
      { id: '12', title: '公告', date: '2026-12-14', bodyHtml: '', body: '正文' },
      { id: 'n-3', title: '5', date: '', bodyHtml: '<b>x</b>', body: '' },
    ]);
    // A number id matches a chosen id given as text.
    expect(list.find((n) => n.id === String('12'))?.title).toBe('公告');
  });

  it.each([[{}], [{ list: null }], [{ list: { a: 1 } }]])('a missing or unusable list is empty: %j', (answer) => {
    expect(noticeList(answer)).toEqual([]);
  });
});
