// Profile pictures travel as JPEG data URLs; large photos are scaled down before they are uploaded.

const JPEG_QUALITY = 0.85

/** The size an image of `width` × `height` is drawn at: never enlarged, never below one pixel. */
export function shrunkSize(width: number, height: number, longest: number): { width: number, height: number } {
  const scale = Math.min(1, longest / Math.max(width, height))
  return {
    width: Math.max(1, Math.round(width * scale)),
    height: Math.max(1, Math.round(height * scale)),
  }
}

/** The image scaled so that its longer side is at most `longest` pixels, as a JPEG data URL. */
export async function shrinkImage(file: Blob, longest = 512): Promise<string> {
  // Photos from phones store their rotation separately; the bitmap is decoded upright.
  const bitmap = await createImageBitmap(file, { imageOrientation: 'from-image' })
  try {
    const size = shrunkSize(bitmap.width, bitmap.height, longest)
    const canvas = document.createElement('canvas')
    canvas.width = size.width
    canvas.height = size.height
    const context = canvas.getContext('2d')
    if (!context) throw new Error('Canvas is not available')
    context.drawImage(bitmap, 0, 0, size.width, size.height)
    return canvas.toDataURL('image/jpeg', JPEG_QUALITY)
  } finally {
    bitmap.close()
  }
}
