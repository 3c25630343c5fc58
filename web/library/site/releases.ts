// The desktop releases as the download page offers them: which installer suits which platform, and how files,
// sizes and dates read.
import type { ReleaseAsset } from '@shell/api/records'

export type Platform = 'mac' | 'windows' | 'linux'
export type InstallerKind = 'dmg' | 'msi' | 'exe' | 'appimage' | 'deb'

export const PLATFORMS: readonly Platform[] = ['mac', 'windows', 'linux']

export const PLATFORM_LABEL: Record<Platform, string> = { mac: 'macOS', windows: 'Windows', linux: 'Linux' }

export const PLATFORM_ICON: Record<Platform, string> = {
  mac: 'mdi-apple',
  windows: 'mdi-microsoft-windows',
  linux: 'mdi-linux',
}

export const INSTALLER_PREFERENCE: Record<Platform, readonly InstallerKind[]> = {
  mac: ['dmg'],
  windows: ['msi', 'exe'],
  linux: ['appimage', 'deb'],
}

const KIND_LABEL: Record<InstallerKind, string> = {
  dmg: '.dmg', msi: '.msi', exe: '.exe', appimage: '.AppImage', deb: '.deb',
}

export function assetKind(fileName: string): InstallerKind | null {
  const name = fileName.toLowerCase()
  return (Object.keys(KIND_LABEL) as InstallerKind[]).find((kind) => name.endsWith(`.${kind}`)) ?? null
}

export function assetKindLabel(fileName: string): string {
  const kind = assetKind(fileName)
  return kind ? KIND_LABEL[kind] : fileName
}

/** Phones and tablets get no platform: their user agents also name desktop systems (an iPad says Mac OS X). */
export function detectPlatform(userAgent: string): Platform | null {
  const agent = userAgent.toLowerCase()
  if (['iphone', 'ipad', 'ipod', 'android'].some((device) => agent.includes(device))) return null
  if (agent.includes('mac os x') || agent.includes('macintosh')) return 'mac'
  if (agent.includes('windows')) return 'windows'
  if (agent.includes('linux')) return 'linux'
  return null
}

export function pickAsset(assets: readonly ReleaseAsset[], platform: Platform): ReleaseAsset | null {
  for (const kind of INSTALLER_PREFERENCE[platform]) {
    const asset = assets.find((candidate) => assetKind(candidate.name) === kind)
    if (asset) return asset
  }
  return null
}

/** The installers among a release's files, in their order; checksums and the like stay out. */
export function visibleAssets(assets: readonly ReleaseAsset[]): ReleaseAsset[] {
  return assets.filter((asset) => assetKind(asset.name) !== null)
}

export function formatAssetSize(bytes: number): string {
  return `${(bytes / 1_048_576).toFixed(1)} MB`
}

export function formatReleaseDate(value: string | number | null | undefined): string {
  if (value === '' || value === null || value === undefined) return ''
  // The day as written ("2026-03-05", with or without a time), else the day of the moment in UTC: a release
  // date names a day, and reading it in a visitor's zone west of UTC would show the day before.
  const day = typeof value === 'string' ? /^(\d{4})-(\d{2})-(\d{2})/.exec(value) : null
  const date = day ? new Date(Date.UTC(Number(day[1]), Number(day[2]) - 1, Number(day[3]))) : new Date(value)
  if (Number.isNaN(date.getTime())) return ''
  return date.toLocaleDateString('en-US', { month: 'long', day: 'numeric', year: 'numeric', timeZone: 'UTC' })
}
