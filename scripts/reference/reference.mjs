// The browser side of compare_reference.sh: draws a glTF model with three.js from the camera and
// lights that render will be given, and compares pictures. run.mjs calls the functions set on
// window below through puppeteer.
import * as THREE from 'three';
import { GLTFLoader } from 'three/addons/loaders/GLTFLoader.js';

const DEG = Math.PI / 180;

// The engine's world is Z-up; motionconv turns a glTF file's Y-up world by +90 degrees about X,
// so engine (X, Y, Z) is glTF (X, Z, -Y). The rig is described in engine terms (render's orbit
// angles) and placed in glTF terms.
function engineToGltf(v) {
  return new THREE.Vector3(v.x, v.z, -v.y);
}

function gltfToEngine(v) {
  return new THREE.Vector3(v.x, -v.z, v.y);
}

// A point on the sphere around centre: yaw degrees round the engine's Z from +X, pitch degrees
// above its horizon (render's --orbit angles), in glTF space.
function orbitPoint(centre, yaw, pitch, distance) {
  const y = yaw * DEG, p = pitch * DEG;
  const dir = new THREE.Vector3(Math.cos(p) * Math.cos(y), Math.cos(p) * Math.sin(y), Math.sin(p));
  return centre.clone().add(engineToGltf(dir).multiplyScalar(distance));
}

// The box render frames: every mesh's own box (base positions, morph targets left out as the
// engine hides later shapes) with its eight corners taken to world space.
function meshBoxes(root) {
  const box = new THREE.Box3();
  const corner = new THREE.Vector3();
  root.traverse((o) => {
    if (!o.isMesh || !o.geometry.attributes.position) return;
    const local = new THREE.Box3().setFromBufferAttribute(o.geometry.attributes.position);
    if (local.isEmpty()) return;
    for (let c = 0; c < 8; c++) {
      corner.set(c & 1 ? local.max.x : local.min.x, c & 2 ? local.max.y : local.min.y,
                 c & 4 ? local.max.z : local.min.z);
      box.expandByPoint(corner.applyMatrix4(o.matrixWorld));
    }
  });
  if (box.isEmpty()) box.set(new THREE.Vector3(-1, -1, -1), new THREE.Vector3(1, 1, 1));
  return box;
}

function toArray(v) {
  return [v.x, v.y, v.z];
}

// Metallic-roughness as Blinn-Phong, by the usual equivalences: the metal part has no diffuse
// and a highlight of its own colour, the rest a 4 % white one; the exponent whose lobe is as wide
// as GGX's at alpha = roughness squared. Textures are taken as stored (no sRGB decoding), as the
// engine takes them.
function phongOf(std) {
  const m = std.metalness ?? 0;
  const alpha = Math.max((std.roughness ?? 1) ** 2, 0.03);
  const raw = (t) => {
    if (!t) return null;
    const c = t.clone();
    c.colorSpace = THREE.NoColorSpace;
    c.needsUpdate = true;
    return c;
  };
  const phong = new THREE.MeshPhongMaterial({
    color: std.color.clone().multiplyScalar(1 - m),
    specular: new THREE.Color(0.04, 0.04, 0.04).lerp(std.color, m),
    shininess: Math.min(Math.max(2 / (alpha * alpha) - 2, 1), 1000),
    map: raw(std.map),
    emissive: std.emissive ? std.emissive.clone() : new THREE.Color(0, 0, 0),
    emissiveMap: raw(std.emissiveMap),
    emissiveIntensity: std.emissiveIntensity ?? 1,
    normalMap: std.normalMap ?? null,
    vertexColors: std.vertexColors,
    side: std.side,
    transparent: std.transparent,
    opacity: std.opacity,
    alphaTest: std.alphaTest,
    flatShading: std.flatShading,
  });
  if (std.normalScale) phong.normalScale.copy(std.normalScale);
  return phong;
}

function phongScene(root) {
  const copy = root.clone(true);
  const made = new Map();
  const convert = (mat) => {
    if (!made.has(mat)) made.set(mat, mat.isMeshStandardMaterial ? phongOf(mat) : mat);
    return made.get(mat);
  };
  copy.traverse((o) => {
    if (o.isMesh) o.material = Array.isArray(o.material) ? o.material.map(convert) : convert(o.material);
  });
  return copy;
}

let renderer = null;

function draw(scene, camera, width, height, colorSpace) {
  if (!renderer) {
    renderer = new THREE.WebGLRenderer({ antialias: false, preserveDrawingBuffer: true });
    document.body.appendChild(renderer.domElement);
  }
  renderer.setPixelRatio(1);
  renderer.setSize(width, height);
  renderer.setClearColor(0x000000, 1);
  renderer.toneMapping = THREE.NoToneMapping;
  renderer.outputColorSpace = colorSpace;
  renderer.render(scene, camera);
  return renderer.domElement.toDataURL('image/png');
}

// Loads the model, works out the camera and lights both sides use, and draws the two references.
// options: url, width, height, yaw, pitch (render's default orbit), orbitDistance (in radii),
// ownCamera (use the file's first camera, as render does with a camera in the model).
window.referenceDraw = async function (options) {
  const gltf = await new GLTFLoader().loadAsync(options.url);
  const scene = gltf.scene;
  scene.updateMatrixWorld(true);
  const box = meshBoxes(scene);
  const centre = box.getCenter(new THREE.Vector3());
  const radius = box.getSize(new THREE.Vector3()).length() / 2;
  const reach = Math.max(radius, 1);
  const aspect = options.width / options.height;

  let camera, yaw = options.yaw, own = false;
  if (options.ownCamera && gltf.cameras.length > 0) {
    // The file's camera as a glTF viewer shows it: its lens, the picture's aspect.
    camera = gltf.cameras[0];
    camera.updateMatrixWorld(true);
    if (camera.isPerspectiveCamera) camera.aspect = aspect;
    camera.updateProjectionMatrix();
    const eye = gltfToEngine(camera.getWorldPosition(new THREE.Vector3()).sub(centre));
    yaw = Math.atan2(eye.y, eye.x) / DEG;
    own = true;
  } else {
    camera = new THREE.PerspectiveCamera(options.fov, aspect, 1, 10000);
    camera.position.copy(orbitPoint(centre, options.yaw, options.pitch, reach * options.orbitDistance));
    camera.up.set(0, 1, 0);
    camera.lookAt(centre);
    camera.updateMatrixWorld(true);
  }
  const eye = camera.getWorldPosition(new THREE.Vector3());

  // Key light above and to the left of the camera (yaw grows to the camera's right), dim fill
  // low on its right: two lights, the most the engine's programs take. No decay, as the
  // engine's omni lights have none.
  const lights = [
    { name: 'ReferenceKey', position: orbitPoint(centre, yaw - 50, 40, reach * 3), color: [1, 1, 1] },
    { name: 'ReferenceFill', position: orbitPoint(centre, yaw + 70, 10, reach * 3), color: [0.35, 0.35, 0.35] },
  ];
  const rig = new THREE.Group();
  for (const l of lights) {
    // three.js divides diffuse by pi; an intensity of pi gives the engine's colour * N.L.
    const p = new THREE.PointLight(new THREE.Color(...l.color), Math.PI, 0, 0);
    p.position.copy(l.position);
    rig.add(p);
  }

  const pbrScene = new THREE.Scene();
  pbrScene.add(scene, rig.clone());
  const pbr = draw(pbrScene, camera, options.width, options.height, THREE.SRGBColorSpace);
  const phongRoot = new THREE.Scene();
  phongRoot.add(phongScene(scene), rig.clone());
  const phong = draw(phongRoot, camera, options.width, options.height, THREE.LinearSRGBColorSpace);

  return {
    pbr,
    phong,
    ownCamera: own,
    bounds: { centre: toArray(centre), radius },
    camera: {
      eye: toArray(eye),
      target: toArray(centre),
      quaternion: [camera.quaternion.x, camera.quaternion.y, camera.quaternion.z, camera.quaternion.w],
      yfov: camera.isPerspectiveCamera ? camera.fov : null,
    },
    lights: lights.map((l) => ({ name: l.name, position: toArray(l.position), color: l.color })),
  };
};

function loadImage(url) {
  return new Promise((resolve, reject) => {
    const img = new Image();
    img.onload = () => resolve(img);
    img.onerror = () => reject(new Error('cannot load ' + url));
    img.src = url;
  });
}

function pixels(img, width, height) {
  const c = document.createElement('canvas');
  c.width = width;
  c.height = height;
  const g = c.getContext('2d');
  g.drawImage(img, 0, 0, width, height);
  return g.getImageData(0, 0, width, height);
}

// Figures of ours against a reference, and the difference picture (absolute difference per
// channel, doubled so small errors show).
function difference(ref, ours) {
  const n = ref.width * ref.height;
  const sum = [0, 0, 0];
  let over = 0, refLit = 0, oursLit = 0, refLuma = 0, oursLuma = 0;
  const diff = new ImageData(ref.width, ref.height);
  for (let i = 0; i < n; i++) {
    let worst = 0, anyRef = 0, anyOurs = 0;
    for (let c = 0; c < 3; c++) {
      const a = ref.data[4 * i + c], b = ours.data[4 * i + c];
      const d = Math.abs(a - b);
      sum[c] += d;
      worst = Math.max(worst, d);
      anyRef = Math.max(anyRef, a);
      anyOurs = Math.max(anyOurs, b);
      diff.data[4 * i + c] = Math.min(255, 2 * d);
    }
    diff.data[4 * i + 3] = 255;
    if (worst > 25.5) over++;
    if (anyRef > 8) refLit++;
    if (anyOurs > 8) oursLit++;
    refLuma += 0.2126 * ref.data[4 * i] + 0.7152 * ref.data[4 * i + 1] + 0.0722 * ref.data[4 * i + 2];
    oursLuma += 0.2126 * ours.data[4 * i] + 0.7152 * ours.data[4 * i + 1] + 0.0722 * ours.data[4 * i + 2];
  }
  const pct = (x) => (100 * x) / n;
  return {
    figures: {
      mad: sum.map((s) => (100 * s) / (255 * n)),
      over10: pct(over),
      coverage: [pct(refLit), pct(oursLit)],
      // Mean brightness of the lit pixels of each picture, 0-100.
      brightness: [refLit ? (100 * refLuma) / (255 * refLit) : 0, oursLit ? (100 * oursLuma) / (255 * oursLit) : 0],
    },
    diff,
  };
}

// Compares ours with both references and lays out the sheet: PBR reference | Phong reference |
// ours | difference (ours against the Phong reference), each panel scaled to panelWidth.
// ours may be null (render failed): its panel says so.
window.referenceSheet = async function (options) {
  const { width, height, panelWidth, title } = options;
  const pbr = pixels(await loadImage(options.pbr), width, height);
  const phong = pixels(await loadImage(options.phong), width, height);
  let ours = null, vsPhong = null, vsPbr = null;
  if (options.ours) {
    ours = pixels(await loadImage(options.ours), width, height);
    vsPhong = difference(phong, ours);
    vsPbr = difference(pbr, ours);
  }
  const panelHeight = Math.round((panelWidth * height) / width);
  const band = 22;
  const sheet = document.createElement('canvas');
  sheet.width = panelWidth * 4;
  sheet.height = panelHeight + 2 * band;
  const g = sheet.getContext('2d');
  g.fillStyle = '#202020';
  g.fillRect(0, 0, sheet.width, sheet.height);
  g.font = '14px sans-serif';
  g.fillStyle = '#ffffff';
  g.textBaseline = 'middle';
  g.fillText(title, 6, band / 2);
  const panel = (image, i, label) => {
    const c = document.createElement('canvas');
    c.width = width;
    c.height = height;
    if (image) c.getContext('2d').putImageData(image, 0, 0);
    g.drawImage(c, i * panelWidth, band, panelWidth, panelHeight);
    g.fillStyle = '#ffffff';
    g.fillText(label, i * panelWidth + 6, band + panelHeight + band / 2);
  };
  panel(pbr, 0, 'three.js PBR (glTF as specified)');
  panel(phong, 1, 'three.js Phong (engine-like)');
  panel(ours, 2, ours ? 'ours: render' : 'ours: render failed');
  panel(vsPhong ? vsPhong.diff : null, 3, '|ours - Phong| x2');
  const diffCanvas = document.createElement('canvas');
  diffCanvas.width = width;
  diffCanvas.height = height;
  if (vsPhong) diffCanvas.getContext('2d').putImageData(vsPhong.diff, 0, 0);
  return {
    sheet: sheet.toDataURL('image/jpeg', options.quality),
    diff: diffCanvas.toDataURL('image/png'),
    vsPhong: vsPhong ? vsPhong.figures : null,
    vsPbr: vsPbr ? vsPbr.figures : null,
  };
};

window.referenceReady = true;
