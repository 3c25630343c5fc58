// @vitest-environment happy-dom
import { afterEach, describe, expect, it, vi } from 'vitest'
import { shrinkImage, shrunkSize } from './shrink-image'

describe('shrunk size', () => {
  it.each([
    [4000, 3000, 512, 384],
    [3000, 4000, 384, 512],
    [300, 200, 300, 200],
    [512, 512, 512, 512],
    [1, 5000, 1, 512],
    [5000, 1, 512, 1],
  ])('%i × %i → %i × %i', (width, height, shrunkWidth, shrunkHeight) => {
    expect(shrunkSize(width, height, 512)).toEqual({ width: shrunkWidth, height: shrunkHeight })
  })
})

describe('shrinkImage', () => {
  afterEach(() => vi.unstubAllGlobals())

  function stubBitmap(width: number, height: number) {
    const bitmap = { width, height, close: vi.fn() }
    const decode = vi.fn().mockResolvedValue(bitmap)
    vi.stubGlobal('createImageBitmap', decode)
    return { bitmap, decode }
  }

  it('decodes upright, draws at the shrunk size and answers a JPEG at 0.85', async () => {
    const { bitmap, decode } = stubBitmap(4000, 3000)
    const drawImage = vi.fn()
    const getContext = vi.spyOn(HTMLCanvasElement.prototype, 'getContext')
      .mockReturnValue({ drawImage } as unknown as CanvasRenderingContext2D)
    const toDataURL = vi.spyOn(HTMLCanvasElement.prototype, 'toDataURL').mockReturnValue('data:image/jpeg;base64,AAAA')
    const file = new Blob(['photo'], { type: 'image/png' })

    await expect(shrinkImage(file)).resolves.toBe('data:image/jpeg;base64,AAAA')
    expect(decode).toHaveBeenCalledWith(file, { imageOrientation: 'from-image' })
    const canvas = getContext.mock.contexts[0] as HTMLCanvasElement
    expect([canvas.width, canvas.height]).toEqual([512, 384])
    expect(drawImage).toHaveBeenCalledWith(bitmap, 0, 0, 512, 384)
    expect(toDataURL).toHaveBeenCalledWith('image/jpeg', 0.85)
    expect(bitmap.close).toHaveBeenCalledOnce()
  })

  it('without a drawing context fails and still releases the bitmap', async () => {
    const { bitmap } = stubBitmap(300, 200)
    vi.spyOn(HTMLCanvasElement.prototype, 'getContext').mockReturnValue(null)
    await expect(shrinkImage(new Blob(['photo']))).rejects.toThrow('Canvas is not available')
    expect(bitmap.close).toHaveBeenCalledOnce()
  })
})
