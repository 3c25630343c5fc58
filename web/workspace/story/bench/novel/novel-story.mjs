// The story the benchmark writes: 30 chapters, about 100,000 words. The last chapter has 5,000 paragraphs, the one
// before it 500; the others are short. Every fifth paragraph holds a name the word list does not know, so the
// spelling marks have something to draw.

const WORDS = ['the', 'harbour', 'lantern', 'swung', 'over', 'quiet', 'water', 'while', 'gulls', 'argued', 'about',
  'bread', 'and', 'rope', 'near', 'old', 'stone', 'steps', 'where', 'nets', 'dried', 'slowly', 'in', 'salt', 'wind']
const NAMES = ['Aldwyth', 'Brannoc', 'Cadfael', 'Dervla', 'Eluned']

function paragraph(seed, words) {
  const picked = Array.from({ length: words }, (_, i) => WORDS[(seed * 7 + i * 3) % WORDS.length])
  if (seed % 5 === 0) picked[words >> 1] = NAMES[(seed / 5) % NAMES.length]
  picked[0] = picked[0][0].toUpperCase() + picked[0].slice(1)
  return `${picked.join(' ')}.`
}

const chapter = (first, paragraphs, words) => Array.from({ length: paragraphs }, (_, i) => paragraph(first + i, words))

export const BIG = { paragraphs: 5000, words: 14 }
export const MIDDLE = { paragraphs: 500, words: 20 }
const SHORT = { paragraphs: 36, words: 20 }
const SHORT_CHAPTERS = 28

/** One list of paragraph texts per chapter. */
export function novelChapters() {
  const chapters = Array.from({ length: SHORT_CHAPTERS }, (_, c) => chapter(c * SHORT.paragraphs, SHORT.paragraphs, SHORT.words))
  chapters.push(chapter(100000, MIDDLE.paragraphs, MIDDLE.words), chapter(200000, BIG.paragraphs, BIG.words))
  return chapters
}

export const countStoryWords = (chapters) => chapters.flat().reduce((sum, text) => sum + text.split(' ').length, 0)
