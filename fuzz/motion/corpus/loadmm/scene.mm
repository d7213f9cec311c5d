MotionModelASCII
// Test scene: every block kind, names used before they are defined
	Version: 107
// Blocks follow
// ----------------------------------------------------------------
//
Helper{
	"Root"
	""
	// Local matrix
	1 0 0
	0 1 0
	0 0 1
	10 0 0
}
Mesh{
	"Plate"
	"Root"
	// Local matrix, indented with blanks on purpose
    1.0 0.0 0.0
  0.0 1.0 0.0
0.0 0.0 1.0
	0.0	0.0	5.0
	"Multi"
	NumTexChannels: 1
	Triangles: 5
	0 1 2 0
	0 2 3 2
	 0   3   1   2
	1 2 3 1
	2 3 0 7
	Vertices: 4
	0 0 0 0 0 0 1 1 1 1 0 0
	1 1 0 0 0 0 1 1 1 1 1 0
	2 1 1 0 0 0 1 1 1 1 1 1
	3 0 1 0 0 0 1 1 1 1 0 1
}
Camera{
	"Camera01"
	Mesh{
	this block is not read
}
Mesh{
	"Mirror"
	"Plate"
	// Mirrored x axis
	-1 0 0
	0 1 0
	0 0 1
	0 0 0
	"Brick"
	NumTexChannels: 0
	Triangles: 1
	0 1 2 0
	Vertices: 3
	7 0 0 0 0 0 1 0.5 0.5 0.5 0 0
	8 1 0 0 0 0 1 0.5 0.5 0.5 0 0
	9 0 1 0 0 0 1 0.5 0.5 0.5 0 0
}
Material{
	"Brick"
	DoubleSided: 1
	Opacity: 0.5
	Glossiness: 20
	SpecularLevel: 0.25
	Emissive: 0.1 0.2 0.3
	Ambient: 0.4 0.5 0.6
	Diffuse: 0.7 0.8 0.9
	Specular: 1 1 1
	Textures: 2
	"Diffuse" "textures/brick_d.tex"
	"Bump" "textures/brick_d.tex"
}
Material{
	"Stone"
	DoubleSided: 0
	Opacity: 1
	Glossiness: 10
	SpecularLevel: 0
	Emissive: 0 0 0
	Ambient: 0 0 0
	Diffuse: 1 1 1
	Specular: 0 0 0
	Textures: 2
	"Diffuse" "textures/brick_d.tex"
	"Glow" "textures/stone_g.tex"
}
MultiMaterial{
	"Multi"
	NumSubMaterials: 3
	"Brick"
	"NoSuchMaterial"
	"Stone"
}
Light{
	"Omni01"
	"Root"
	// Local matrix
	1 0 0
	0 1 0
	0 0 1
	0 0 100
	"LIGHT_SPOT"
	Color: 1 0.5 0.25
	Direction: 0 0 -1
	Intensity: 2
	SpotInnerAngle: 30
	SpotOuterAngle: 45
	// Attenuation
	"DECAY_INVERSE_SQUARE"
	DecayRadius: 250
	ShadowColor: 0.1 0.1 0.1
	ShadowDensity: 0.75
}
Bone{
	"Bone01"
	"Orphan's parent is missing"
	// Local matrix
	1 0 0
	0 1 0
	0 0 1
	0 0 0
}
Helper{
	"Root"
	""
	// A second object with the name of the first
	1 0 0
	0 1 0
	0 0 1
	0 0 0
}
